#pragma once

#include "services/BroadcastService.h"
#include "services/device/ServiceView.h"

#include <Poco/Types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
class NetworkParameterWriteService : public BroadcastService
{
public:
    using PropertyId = typename Traits::PropertyId;

    inline static const std::string ObjectType_In{"input.ObjectType"};
    inline static const std::string PropertyId_In{"input.PropertyId"};
    inline static const std::string Value_In{"input.Value"};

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
    using WriteService = NetworkParameterWriteService<Traits>;
    using Base = ServiceView<WriteService>;

public:
    using PropertyId = typename Traits::PropertyId;

    using Base::Base;

    void setObjectType(std::uint16_t type) { this->template write<Poco::UInt16>(WriteService::ObjectType_In, type); }
    std::uint16_t getObjectType() const { return this->template read<Poco::UInt16>(WriteService::ObjectType_In); }
    void setPropertyId(PropertyId id) { this->template write<PropertyId>(WriteService::PropertyId_In, id); }
    PropertyId getPropertyId() const { return this->template read<PropertyId>(WriteService::PropertyId_In); }
    void setValue(const ServiceBytes& value) { this->write(WriteService::Value_In, value); }
    ServiceBytes getValue() const { return this->template read<ServiceBytes>(WriteService::Value_In); }
};

extern template class NetworkParameterWriteService<NetworkParameterWriteTraits>;
extern template class NetworkParameterWriteService<SystemNetworkParameterWriteTraits>;

} // namespace tarvo::services
