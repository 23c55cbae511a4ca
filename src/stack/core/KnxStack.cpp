/*
 * Builds a chain with one transport layer and answers address and keyring queries from the port's
 * properties at the time of the call. The constructor installs the layer under a fixed id, and
 * useLocalTransportLayer later swaps the layer behind that id.
 */
#include "stack/core/KnxStack.h"

#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"
#include "utility/Lasting.h"

namespace tarvo::stack {

namespace {

const std::string& kIndividualAddress = utility::lastingText("knx.individual_address");
const std::string& kTunnelIndividualAddress = utility::lastingText("knx.ip.tunnel_individual_address");
const std::string& kKeyringId = utility::lastingText("knx.keyring_id");
const std::string& kTunnelingPortType = utility::lastingText("knx.ip.tunneling");

} // namespace

KnxStack::KnxStack(connector::QueueConnector& port) : AbstractStack(port)
{
    // The id must be in place from the start, because replaceLayer ignores unknown ids and
    // useLocalTransportLayer would then have no effect.
    addLayer(std::make_unique<KnxTransportLayer>(TransportLayerId, *this));
}

KnxStack::~KnxStack() = default;

void KnxStack::useLocalTransportLayer(bool on)
{
    // Packets already inside the old layer finish there; later ones meet the new layer.
    if (on)
        replaceLayer(TransportLayerId, std::make_unique<LocalTransportLayer>(TransportLayerId, *this));
    else
        replaceLayer(TransportLayerId, std::make_unique<KnxTransportLayer>(TransportLayerId, *this));
}

unsigned int KnxStack::getApduOffset(std::uint16_t, bool) const
{
    return 0;
}

void KnxStack::setOwnSeqNumber(const std::vector<std::uint8_t>&) {}

void KnxStack::setDeviceSeqNumber(std::uint16_t, const std::vector<std::uint8_t>&) {}

void KnxStack::syncSecuritySequenceNumber(std::uint16_t) {}

std::uint16_t KnxStack::getDeviceIndividualAddress() const
{
    return getAccessPort().getProperty(kIndividualAddress, 0).convert<std::uint16_t>();
}

std::uint16_t KnxStack::getTunnelIndividualAddress() const
{
    // The port type alone decides: a tunnelling port without a tunnel address yields 0 and does
    // not fall back to the device address.
    if (getAccessPort().getConnectorType() == kTunnelingPortType)
        return getAccessPort().getProperty(kTunnelIndividualAddress, 0).convert<std::uint16_t>();
    return getDeviceIndividualAddress();
}

std::string KnxStack::getKeyringId() const
{
    // No default is passed here, unlike for the addresses, so a missing keyring id is not turned
    // into a value.
    return getAccessPort().getProperty(kKeyringId).convert<std::string>();
}

} // namespace tarvo::stack
