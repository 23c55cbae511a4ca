/*
 * Directs telegrams at a single device and checks the inputs they depend on. Address, connection
 * mode and APDU limit live as service properties, which the getters convert on each call.
 * setTelegramInputs turns the address and mode into frame fields, and
 * closeTransportLayerConnection reuses it for the disconnect telegram. The setters store their
 * values unchecked, so validateInputsImpl has to pass before the values are relied on.
 */
#include "services/DeviceService.h"

#include "knx/GenericTelegram.h"
#include "knx/TransportLayerPdu.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "services/AddressExtraction.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"
#include "utility/Lasting.h"

#include <Poco/Types.h>
#include <fmt/format.h>

namespace tarvo::services {

const std::string& DeviceService::ServiceTypeLabel = utility::lastingText("DeviceService");
const std::string& DeviceService::IndividualAddress_In = utility::lastingText("input.IndividualAddress");
const std::string& DeviceService::ConnectionOriented_In = utility::lastingText("input.ConnectionOriented");
const std::string& DeviceService::MaxApduLength_In = utility::lastingText("input.MaxApduLength");

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(DeviceService, Service);

void DeviceService::setProperties()
{
    setProperty(ServiceType, ServiceTypeLabel);
    setProperty(IndividualAddress_In, static_cast<Poco::UInt16>(DefaultIndividualAddress));
    setProperty(MaxApduLength_In, static_cast<Poco::UInt16>(MinApduLength));
    setProperty(ConnectionOriented_In, false);
}

void DeviceService::setIndividualAddress(unsigned short address)
{
    setProperty(IndividualAddress_In, static_cast<Poco::UInt16>(address));
}

unsigned short DeviceService::getIndividualAddress() const
{
    return extractIndividualAddress(getProperty(IndividualAddress_In));
}

void DeviceService::setConnectionOriented(bool on)
{
    setProperty(ConnectionOriented_In, on);
}

bool DeviceService::isConnectionOriented() const
{
    return getProperty(ConnectionOriented_In).convert<bool>();
}

void DeviceService::setMaxApduLength(unsigned short length)
{
    setProperty(MaxApduLength_In, static_cast<Poco::UInt16>(length));
}

unsigned short DeviceService::getMaxApduLength() const
{
    // The conversion throws for a number outside 0 to 65535; the narrower limits are checked in
    // validateInputsImpl.
    return getProperty(MaxApduLength_In).convert<Poco::UInt16>();
}

unsigned short DeviceService::getAvailableApduLength() const
{
    const unsigned short offset = getApduOffset(getIndividualAddress(), true);
    const unsigned short length = getMaxApduLength();
    // An offset as large as the length leaves nothing. Without the test, offset 20 and length 15
    // would give -5, which wraps to 65531 in an unsigned short.
    return offset < length ? static_cast<unsigned short>(length - offset) : 0;
}

unsigned short DeviceService::validateIndividualAddress() const
{
    const unsigned short address = getIndividualAddress();
    if (address == 0)
        throw InvalidInputParameterException(IndividualAddress_In);
    return address;
}

void DeviceService::setTelegramInputs(knx::cemi::Frame& frame)
{
    Service::setTelegramInputs(frame);
    if (isConnectionOriented())
        knx::create_T_Data_Connected_PDU(frame);
    else
        knx::create_T_Data_Individual_PDU(frame);
    frame.setSystemBroadcastFlag(1);
    frame.setDestAddress(getIndividualAddress());
    frame.setPriority(0);
}

void DeviceService::validateInputsImpl()
{
    // The address is checked before the length, so with both wrong the error names the address.
    Service::validateInputsImpl();
    validateIndividualAddress();
    const unsigned short length = getMaxApduLength();
    // Both limits are allowed: 15 and 254 pass, 14 and 255 fail.
    if (length < MinApduLength || length > MaxApduLength)
        throw InvalidInputParameterException(
            fmt::format("{} (valid range = {} - {})", MaxApduLength_In, MinApduLength, MaxApduLength));
}

void DeviceService::closeTransportLayerConnection()
{
    knx::GenericTelegram<knx::cemi::Frame, knx::cemi::LDataReq, true, true> disconnect;
    // This fills in address and priority but also makes the frame a data PDU, so T_Disconnect has
    // to be set after it. It stands outside the try block, so an unreadable address input reaches
    // the caller.
    setTelegramInputs(disconnect);
    knx::create_T_Disconnect_PDU(disconnect);
    try
    {
        getServicePort().sendRequest(disconnect, DefaultTimeout);
    }
    catch (const DisconnectedException&)
    {
        // How a sent T_Disconnect ends: the connection is closed.
    }
}

} // namespace tarvo::services
