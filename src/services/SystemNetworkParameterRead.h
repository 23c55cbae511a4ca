#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvo::connector {
class Packet;
}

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
public:
    static const std::string ServiceTypeLabel;
    static const std::string ObjectType_In;
    static const std::string PropertyId_In;
    static const std::string TestInfo_In;
    static const std::string WaitTime_In;
    static const std::string IndividualAddresses_Out;
    static const std::string TestInfoAndResults_Out;

    static constexpr unsigned int DefaultWaitTime = 2500;
    /// The largest property id the request's 12-bit field holds.
    static constexpr std::uint16_t MaxPropertyId = 0x0FFF;
    static constexpr std::size_t MaxTestInfoLength = 10;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(SystemNetworkParameterRead);

    using BroadcastService::run;
    void run(std::uint16_t objectType, std::uint16_t propertyId, const std::vector<std::uint8_t>& testInfo,
             unsigned int waitTime);

    /// The receive handler: hands a received answer to the parameter asked to onRxResponse.
    void onRxPacket(std::shared_ptr<connector::Packet> packet);

protected:
    /// Property id 1 to 4095, then a test info of 1 to 10 bytes (8197 naming the key otherwise).
    void validateInputsImpl() override;
    bool runImpl() override;

public:
    /// Takes one accepted answer (on the connector's notification worker); the default appends
    /// it to the two outputs.
    virtual void onRxResponse(unsigned individualAddress, const std::vector<std::uint8_t>& testInfoAndResults);

private:
    void setProperties();
};

/// The inputs of a SystemNetworkParameterRead.
class SystemNetworkParameterRead_In : public ServiceView<SystemNetworkParameterRead>
{
public:
    explicit SystemNetworkParameterRead_In(SystemNetworkParameterRead& service) : ServiceView(service) {}

    void setObjectType(std::uint16_t type);
    std::uint16_t getObjectType() const;
    void setPropertyId(std::uint16_t id);
    std::uint16_t getPropertyId() const;
    void setTestInfo(const std::vector<std::uint8_t>& info);
    std::vector<std::uint8_t> getTestInfo() const;
    void setWaitTime(unsigned int ms);
    unsigned int getWaitTime() const;
};

/// The outputs of a SystemNetworkParameterRead. An append reads the list, adds the value and
/// stores the list again.
class SystemNetworkParameterRead_Out : public ServiceView<SystemNetworkParameterRead>
{
public:
    explicit SystemNetworkParameterRead_Out(SystemNetworkParameterRead& service) : ServiceView(service) {}

    void setIndividualAddresses(const std::vector<Poco::UInt16>& addresses);
    std::vector<Poco::UInt16> getIndividualAddresses() const;
    void setTestInfoAndResults(const std::vector<std::vector<std::uint8_t>>& results);
    std::vector<std::vector<std::uint8_t>> getTestInfoAndResults() const;
    void appendIndividualAddress(std::uint16_t address);
    void appendTestInfoAndResults(const std::vector<std::uint8_t>& result);
};

} // namespace tarvo::services
