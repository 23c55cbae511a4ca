#pragma once

#include "services/BroadcastService.h"
#include "services/ServiceKeys.h"

#include <Poco/Types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Sent as a system broadcast by default; PropertyId is the traits' type.
#define TARVO_NETWORK_PARAMETER_WRITE_KEYS(IN, OUT) \
    IN##_INHERITED(SystemBroadcast, bool, true)     \
    IN(ObjectType, Poco::UInt16, 0)                 \
    IN(PropertyId, PropertyId, 1)                   \
    IN(Value, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{0x00})

namespace tarvo::services {

/// What tells the two network-parameter writes apart.
struct NetworkParameterWriteTraits
{
    /// A_NetworkParameter_Write: an 8-bit property id and up to 11 value octets.
    static constexpr std::uint16_t Apci = 0x3E4;
    using PropertyId = Poco::UInt8;
    static constexpr unsigned int MaxPropertyId = 0xFF;
    static constexpr std::size_t MaxValueLength = 11;
};

struct SystemNetworkParameterWriteTraits
{
    /// A_SystemNetworkParameter_Write: a 12-bit property id and up to 10 value octets.
    static constexpr std::uint16_t Apci = 0x1CA;
    using PropertyId = Poco::UInt16;
    static constexpr unsigned int MaxPropertyId = 0x0FFF;
    static constexpr std::size_t MaxValueLength = 10;
};

/// The key constants of the network-parameter writes, the same for both. They stand in a class
/// that is not a template: GCC refuses a reference member of a class template that a call
/// initialises once the template's instances are declared extern.
struct NetworkParameterWriteKeys
{
    TARVO_SERVICE_KEY_CONSTANTS(TARVO_NETWORK_PARAMETER_WRITE_KEYS)
};

/// A broadcast write of a network parameter: one telegram of the traits' APCI to every device
/// holding the parameter, with the interface-object type "input.ObjectType", the property id
/// "input.PropertyId" and the value "input.Value", sent (by default as a system broadcast) with
/// Service::DefaultTimeout; no answer is awaited. Property id 0 or one above the traits' limit,
/// and a value that is empty or longer than the traits allow, fail with
/// InvalidInputParameterException (8197) naming the key, before anything is sent.
///
/// The base of NetworkParameterWriteBroadcast and SystemNetworkParameterWrite, which add their
/// type label and constructors.
template <class Traits>
class NetworkParameterWriteService : public BroadcastService, public NetworkParameterWriteKeys
{
public:
    using PropertyId = typename Traits::PropertyId;

    static constexpr std::size_t MaxValueLength = Traits::MaxValueLength;

    using BroadcastService::run;
    void run(std::uint16_t objectType, PropertyId propertyId, const std::vector<std::uint8_t>& value);
    /// A one-octet value.
    void run(std::uint16_t objectType, PropertyId propertyId, std::uint8_t value);

protected:
    NetworkParameterWriteService();
    explicit NetworkParameterWriteService(std::shared_ptr<ServicePort> port);

    void validateInputsImpl() override;
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of a network-parameter write.
template <class Traits>
class NetworkParameterWriteInputs : public ServiceView<NetworkParameterWriteService<Traits>>
{
public:
    using PropertyId = typename Traits::PropertyId;

    TARVO_SERVICE_VIEW_BODY(NetworkParameterWriteService<Traits>, TARVO_NETWORK_PARAMETER_WRITE_KEYS, ServiceView,
                            TARVO_SERVICE_VIEW_ACCESSORS_IN, TARVO_SERVICE_KEY_SKIP)
};

extern template class NetworkParameterWriteService<NetworkParameterWriteTraits>;
extern template class NetworkParameterWriteService<SystemNetworkParameterWriteTraits>;

} // namespace tarvo::services
