/*
 * Implements both network-parameter writes once, with the traits supplying the telegram code, the
 * width of the property id and the limits. A run stores its arguments as inputs, validates them
 * and then copies them from the inputs into one telegram.
 */
#include "services/NetworkParameterWriteService.h"

#include "knx/ApplicationTelegramCatalogue.h"
#include "services/ByteStringInput.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

namespace tarvo::services {

namespace {

/// The telegram of each write.
template <std::uint16_t Apci>
struct WriteTelegram;

template <>
struct WriteTelegram<NetworkParameterWriteTraits::Apci>
{
    using Type = knx::NetworkParameter_Write_Scaffold<knx::ApplicationRequestTelegram>;
};

template <>
struct WriteTelegram<SystemNetworkParameterWriteTraits::Apci>
{
    using Type = knx::SystemNetworkParameter_Write_Scaffold<knx::ApplicationRequestTelegram>;
};

} // namespace

template <class Traits>
NetworkParameterWriteService<Traits>::NetworkParameterWriteService()
{
    setProperties();
}

template <class Traits>
NetworkParameterWriteService<Traits>::NetworkParameterWriteService(std::shared_ptr<ServicePort> port)
    : BroadcastService(std::move(port))
{
    setProperties();
}

template <class Traits>
void NetworkParameterWriteService<Traits>::setProperties()
{
    // The base constructor has already run, so these defaults are stored after its own, including
    // the inherited system broadcast flag, which becomes true here.
    TARVO_SERVICE_KEY_DEFAULTS(TARVO_NETWORK_PARAMETER_WRITE_KEYS)
}

template <class Traits>
void NetworkParameterWriteService<Traits>::run(std::uint16_t objectType, PropertyId propertyId,
                                               const std::vector<std::uint8_t>& value)
{
    NetworkParameterWriteInputs<Traits> inputs(*this);
    inputs.setObjectType(objectType);
    inputs.setPropertyId(propertyId);
    inputs.setValue(value);
    Service::run();
}

template <class Traits>
void NetworkParameterWriteService<Traits>::run(std::uint16_t objectType, PropertyId propertyId, std::uint8_t value)
{
    run(objectType, propertyId, std::vector<std::uint8_t>{value});
}

template <class Traits>
void NetworkParameterWriteService<Traits>::validateInputsImpl()
{
    BroadcastService::validateInputsImpl();
    const unsigned int propertyId = NetworkParameterWriteInputs<Traits>(*this).getPropertyId();
    // Compared as unsigned int so that one test serves both id types. With the 12-bit limit,
    // 0x0FFF passes and 0x1000 fails; an 8-bit id cannot exceed 0xFF, so there only 0 is refused.
    if (propertyId == 0 || propertyId > Traits::MaxPropertyId)
        throw InvalidInputParameterException(PropertyId_In);
    requireByteString(*this, Value_In, 1, Traits::MaxValueLength);
}

template <class Traits>
bool NetworkParameterWriteService<Traits>::runImpl()
{
    using Telegram = typename WriteTelegram<Traits::Apci>::Type;
    // The telegram is picked by the traits' code; this stops the build if the picked type carries
    // a different one.
    static_assert(Telegram::ServiceApci == Traits::Apci, "the telegram of the write");

    const NetworkParameterWriteInputs<Traits> inputs(*this);
    Telegram request;
    setTelegramInputs(request);
    request.getPayload().setObjectType(inputs.getObjectType());
    request.getPayload().setPropertyId(inputs.getPropertyId());
    request.getPayload().setTestInfo(inputs.getValue());
    getServicePort().sendRequest(request, DefaultTimeout);
    return true;
}

// The header declares these instances extern, so they must be generated here. Further traits would
// need a line here, an extern declaration and a WriteTelegram specialisation.
template class NetworkParameterWriteService<NetworkParameterWriteTraits>;
template class NetworkParameterWriteService<SystemNetworkParameterWriteTraits>;

} // namespace tarvo::services
