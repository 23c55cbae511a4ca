/*
 * Stands in front of a source connector, forwarding sends to it and repeating its packets and
 * events on its own side. Two signal connections feed onPacket() and onEvent() through a gate that
 * is made anew for each connection, so disconnecting can also end calls already under way. The
 * free function at the end decides from the port's medium, domain address and individual address
 * whether a received packet is passed on; the link layer uses the same test.
 */
#include "kernel/ll/LinkLayerAdapterConnector.h"

#include "access/core/KnxPacket.h"
#include "access/core/details/RfDomainAddressFilter.h"
#include "connector/SlotGate.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "knx/DPT_Media.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "utility/Lasting.h"

namespace tarvo::kernel {

namespace {

using LDataInd = knx::GenericTelegram<knx::cemi::Frame, knx::cemi::LDataInd, true, true>;

const std::string& kMediaTypes = utility::lastingText("knx.media_types");
const std::string& kRfDomainAddress = utility::lastingText("knx.rf_domain_address");
const std::string& kIndividualAddress = utility::lastingText("knx.individual_address");

} // namespace

LinkLayerAdapterConnector::LinkLayerAdapterConnector() = default;

LinkLayerAdapterConnector::LinkLayerAdapterConnector(std::shared_ptr<connector::QueueConnector> source)
    : _source(std::move(source))
{
    connectSignals();
}

// A deleter that does nothing lets a borrowed source sit in the same member as an owned one.
LinkLayerAdapterConnector::LinkLayerAdapterConnector(connector::QueueConnector& source)
    : _source(&source, [](connector::QueueConnector*) {})
{
    connectSignals();
}

// The signals go first so that no slot call hands over new packets while the workers stop.
// stopWorkers() stands outside the try block, so it runs even when disconnecting has thrown.
LinkLayerAdapterConnector::~LinkLayerAdapterConnector()
{
    try
    {
        disconnectSignals();
    }
    catch (...)
    {
    }
    stopWorkers();
}

void LinkLayerAdapterConnector::setSourceConnector(std::shared_ptr<connector::QueueConnector> source)
{
    // The old source's slots must be gone before the pointer is replaced, since onPacket() reads
    // _source. A null source leaves the adapter unconnected.
    disconnectSignals();
    _source = std::move(source);
    connectSignals();
}

void LinkLayerAdapterConnector::connectSignals()
{
    disconnectSignals();
    if (!_source)
        return;
    // Disconnecting does not wait for a slot call in progress; the gate does.
    auto gate = std::make_shared<connector::SlotGate>();
    _gate = gate;
    // Each slot holds its own reference to the gate, so a late call still finds it after _gate is
    // reset, and uses this adapter only from inside the gate.
    _packetConnection = _source->getPacketSignal().connect(
        [this, gate](std::shared_ptr<connector::Packet> packet, int direction) {
            gate->call([&] { onPacket(std::move(packet), direction); });
        });
    _eventConnection =
        _source->getEventSignal().connect([this, gate](unsigned long event) { gate->call([&] { onEvent(event); }); });
}

void LinkLayerAdapterConnector::disconnectSignals()
{
    _packetConnection.disconnect();
    _eventConnection.disconnect();
    if (_gate)
        _gate->close();
    _gate.reset();
}

void LinkLayerAdapterConnector::onPacket(std::shared_ptr<connector::Packet> packet, int direction)
{
    // Direction 1 is a sent packet, which is mirrored without the filter; any other value is
    // treated as received.
    if (direction == 1)
    {
        routeTx(std::move(packet));
        return;
    }
    // Worked out now because routeRx() takes the packet away. The event follows the packet and is
    // raised only for KNX packets that passed the filter.
    const bool isKnx = access::KnxPacket::convert(packet, false) != nullptr;
    if (!shouldRxRfTelegramRoute(packet, _source))
        return;
    routeRx(std::move(packet));
    if (isKnx)
        routeEvent(EventTelegramReceived);
}

void LinkLayerAdapterConnector::onEvent(unsigned long event)
{
    // The source's own event 9 is held back because onPacket() raises one for each accepted
    // telegram; forwarding it would report those twice and refused ones as well.
    if (event != EventTelegramReceived)
        routeEvent(event);
}

std::string LinkLayerAdapterConnector::getDescription() const
{
    return _source ? _source->getDescription() : std::string();
}

void LinkLayerAdapterConnector::txImpl(std::shared_ptr<connector::Packet> packet)
{
    if (!_source)
        throw KernelException("Source adapter not set", static_cast<int>(KernelErrorCodes::ProtocolError));
    _source->send(std::move(packet));
}

bool shouldRxRfTelegramRoute(std::shared_ptr<connector::Packet> packet, std::shared_ptr<connector::QueueConnector> port)
{
    auto knxPacket = access::KnxPacket::convert(packet, false);
    if (!knxPacket || !port)
        return true;
    // The property reads up to the domain check stand outside the try block, so their failures
    // reach the caller. LinkLayer::acceptFrame() answers such a failure by accepting the telegram.
    const auto media = port->getProperty(kMediaTypes, 0).convert<std::uint16_t>();
    if (!knx::DPT_Media::isRfSupported(media))
        return true;
    const auto domainAddress =
        port->getProperty(kRfDomainAddress, std::vector<std::uint8_t>()).extract<std::vector<std::uint8_t>>();
    // The domain check covers every KNX packet on RF, whatever its message code; the address check
    // below concerns L_Data.ind alone.
    if (!access::RfDomainAddressFilter::shouldRoute(knxPacket, domainAddress))
        return false;
    try
    {
        const auto& bytes = static_cast<const access::KnxPacket&>(*knxPacket).getBuffer();
        // The test for empty comes first, as bytes[0] must not be read from an empty buffer.
        if (bytes.empty() || bytes[0] != knx::cemi::LDataInd)
            return true;
        LDataInd telegram;
        telegram.read(bytes);
        if (!telegram.isValid())
            return true;
        const auto destination = telegram.getDestAddress();
        if (telegram.isGroupAddress() || destination == 0)
            return true;
        // With a port address of 0x1105, a telegram to 0x1105 passes and one to 0x1106 is refused.
        // If the fallback of 0 applies, every individual destination that gets this far is
        // refused, because 0 was let through above.
        return destination == port->getProperty(kIndividualAddress, 0U).convert<unsigned int>();
    }
    catch (const Poco::Exception&)
    {
        // A telegram or address that cannot be read is routed rather than lost.
        return true;
    }
}

} // namespace tarvo::kernel
