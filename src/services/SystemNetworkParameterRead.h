#pragma once

#include "services/BroadcastService.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::connector {
class Packet;
}

// Sent as a system broadcast by default.
#define TARVO_SYSTEM_NETWORK_PARAMETER_READ_KEYS(IN, OUT)                                \
    IN##_INHERITED(SystemBroadcast, bool, true)                                          \
    IN(ObjectType, Poco::UInt16, 0)                                                      \
    IN(PropertyId, Poco::UInt16, 1)                                                      \
    IN(TestInfo, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{0x00}) \
    IN(WaitTime, Poco::UInt32, DefaultWaitTime)                                          \
    OUT(IndividualAddresses, std::vector<Poco::UInt16>, std::vector<Poco::UInt16>{})     \
    OUT(TestInfoAndResults, std::vector<std::vector<std::uint8_t>>, std::vector<std::vector<std::uint8_t>>{})

namespace tarvo::services {

/// Asks every device for a property of an interface-object type with one
/// A_SystemNetworkParameter_Read (object type, 12-bit property id, 1 to 10 bytes of test info)
/// and collects for "input.WaitTime" every A_SystemNetworkParameter_Response of that object
/// type and property id: per answer, in order of arrival, its source address and the bytes
/// after its property id (the test info and the device's test result). A device that answers
/// twice is listed twice; no answer is an empty result. A negatively confirmed request fails
/// with NegativeConfirmException (8196), a cancellation during the wait with
/// OperationCancelledException (8195).
class SystemNetworkParameterRead : public BroadcastService
{
    TARVO_SERVICE(SystemNetworkParameterRead, BroadcastService, TARVO_SYSTEM_NETWORK_PARAMETER_READ_KEYS)

    static constexpr unsigned int DefaultWaitTime = 2500;
    /// The largest property id the request's 12-bit field holds.
    static constexpr std::uint16_t MaxPropertyId = 0x0FFF;
    static constexpr std::size_t MaxTestInfoLength = 10;

    void run(std::uint16_t objectType, std::uint16_t propertyId, const std::vector<std::uint8_t>& testInfo,
             unsigned int waitTime);

    /// The receive handler: hands a received answer to the parameter asked to onRxResponse.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);

protected:
    /// Property id 1 to 4095, then a test info of 1 to 10 bytes (8197 naming the key otherwise).
    void validateInputsImpl() override;

public:
    /// Takes one accepted answer (on the connector's notification worker); the default appends
    /// it to the two outputs.
    virtual void onRxResponse(unsigned individualAddress, const std::vector<std::uint8_t>& testInfoAndResults);
};

/// The inputs of a SystemNetworkParameterRead.
TARVO_SERVICE_INPUT_VIEW(SystemNetworkParameterRead, TARVO_SYSTEM_NETWORK_PARAMETER_READ_KEYS,
                         ::tarvo::services::ServiceView);

/// The outputs of a SystemNetworkParameterRead. An append reads the list, adds the value and
/// stores the list again.
class SystemNetworkParameterRead_Out : public ServiceView<SystemNetworkParameterRead>
{
    TARVO_SERVICE_VIEW_BODY(SystemNetworkParameterRead, TARVO_SYSTEM_NETWORK_PARAMETER_READ_KEYS, ServiceView,
                            TARVO_SERVICE_KEY_SKIP, TARVO_SERVICE_VIEW_ACCESSORS_OUT)

    void appendIndividualAddress(std::uint16_t address);
    void appendTestInfoAndResults(const std::vector<std::uint8_t>& result);
};

} // namespace tarvo::services
