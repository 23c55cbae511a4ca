/*
 * Carries telegrams between the connector's packet routes and the KNXnet/IP channel. An outgoing
 * packet makes txImpl connect if needed and send one data request inside exchangeOnChannel.
 * Incoming octets enter through rxImpl, climb the layers and come back as frames to
 * onRcvdKnxNetIpFrame, which picks a handler by service type; onRcvdDataRequest then acknowledges
 * the telegram and passes it on. Both directions use the same channel id, while
 * _receiveSequenceCounter guards the UDP receive path and _dispatchingHidden describes just the
 * frame being dispatched.
 */
#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"
#include "knx/KnxNetIpFrames.h"
#include "utility/HexDump.h"
#include "utility/KnxNetIpFraming.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

// The data exchange: transmitting telegrams as data requests, the receive pass, the dispatch
// of received frames by service type, and received data requests with their acknowledgements.

namespace tarvo::access {

namespace {

// Joins octets 2 and 3, high octet first, so 0x04 and 0x20 give 0x0420. There is no size check
// here: the caller turns away anything that is not a datagram first.
std::uint16_t serviceTypeOf(const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
}

/// A received octet's value for a warning: hidden when the frame is.
std::string receivedValue(unsigned int value, std::size_t octets, bool hidden)
{
    // A visible value is printed in decimal, so service type 0x0205 appears as 517.
    return hidden ? utility::HexDump::hidden(octets) : std::to_string(value);
}

/// Sets a flag for its lifetime; only the thread that sets it reads it, so no order is needed.
class ScopedFlag
{
public:
    ScopedFlag(std::atomic<bool>& flag, bool value)
        : _flag(flag)
    {
        _flag.store(value, std::memory_order_relaxed);
    }
    // Stores false rather than the value found on entry, so two scopes on one flag must not nest.
    ~ScopedFlag() { _flag.store(false, std::memory_order_relaxed); }

    // With a copy, the first of the two objects to end would clear the flag too early.
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    std::atomic<bool>& _flag;
};

} // namespace

void KnxNetIpConnector::txImpl(std::shared_ptr<connector::Packet> packet)
{
    // A telegram still on its way while the connector closes does not connect again: that
    // connect would run into the close's disconnect, which then waits for an answer in vain
    // and fails, and the close raises neither its event 4 nor lets the port close cleanly.
    if (getState() == Closing)
        throw PortOpenException();
    // Stays outside the try, so a failed connect goes straight to the caller without the
    // disconnect below.
    connectLogicalIfDisconnected();
    // Tells the catch block which failure it has: true when exchangeOnChannel reported a channel
    // that had already ended, false when the conversion or the exchange itself threw.
    bool endedBefore = false;
    try
    {
        const auto telegram = KnxPacket::convert(packet, true);
        const auto transport = requireTransportLayer();
        endedBefore = !exchangeOnChannel([&] {
            // The channel id and the send counter are read once the exchange runs; values taken
            // before a wait for another exchange could be stale.
            const std::uint8_t channelId = _channelId.load();
            std::vector<std::uint8_t> frame;
            buildDataRequest(frame, telegram->getBuffer(), channelId, transport->getSendSequenceCounter());
            transport->sendDataFrame(frame, channelId);
        });
        if (endedBefore)
            throw NoResponseLocalDeviceException("The connection ended with a failed exchange before this transmission");
    }
    catch (const Poco::Exception& e)
    {
        poco_information(connectorLogger(), fmt::format("Error in txImpl, {}", e.displayText()));
        // The exchange that ended the channel before raises its end and disconnects.
        if (!endedBefore)
            tryDisconnectLogical();
        throw;
    }
}

void KnxNetIpConnector::rxImpl()
{
    const auto socket = getSocketLayer();
    if (!socket)
        throw Poco::Exception("Socket layer is not initialized");
    std::vector<std::shared_ptr<KnxNetIpPacket>> packets;
    try
    {
        // A pass without octets from the server leaves _lastReceive alone, which is how the
        // keep-alive timer recognises an idle UDP channel.
        if (socket->receive(packets))
            _lastReceive.store(now());
        // Order matters here: each data request is judged against the counter that the one before
        // it left behind.
        for (auto& packet : packets)
            socket->onRcvdKnxNetIpFrame(std::move(packet));
    }
    catch (const Poco::TimeoutException&)
    {
        // Nothing arrived in this pass.
    }
    catch (const Poco::Exception& e)
    {
        poco_information(connectorLogger(), fmt::format("Error in rxImpl, {}", e.displayText()));
        // Calls onTerminate() on the layers above; the socket layer, where the call starts, gets
        // neither that nor close().
        socket->terminate();
        throw;
    }
}

void KnxNetIpConnector::interruptRxImpl()
{
    // Ends a running poll early, so that a stopping worker need not sit out the poll time.
    if (const auto socket = getSocketLayer())
        socket->wakeReceive();
}

// A frame passes the header check, then the table lookup, then the null test. Failing either of
// the first two logs a warning and drops it. An answer stops silently at the third, because the
// socket layer gave it to routeRx before it went up.
void KnxNetIpConnector::onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet)
{
    using Handler = void (KnxNetIpConnector::*)(const std::vector<std::uint8_t>&);
    struct Dispatch
    {
        std::uint16_t serviceType;
        Handler handler; // null: an answer, which reaches its waiting exchange through the queues
    };
    static constexpr Dispatch kDispatch[] = {
        {0x0204, nullptr}, // DESCRIPTION_RESPONSE
        {0x0206, &KnxNetIpConnector::onRcvdConnectResponse},
        {0x0208, nullptr}, // CONNECTIONSTATE_RESPONSE
        {0x0209, &KnxNetIpConnector::onRcvdDisconnectRequest},
        {0x020A, nullptr}, // DISCONNECT_RESPONSE
        {0x0310, &KnxNetIpConnector::onRcvdDeviceConfigurationRequest},
        {0x0311, nullptr}, // DEVICE_CONFIGURATION_ACK
        {0x0420, &KnxNetIpConnector::onRcvdTunnelingRequest},
        {0x0421, nullptr}, // TUNNELLING_ACK
        {0x0423, &KnxNetIpConnector::onRcvdTunnelingFeature}, // TUNNELLING_FEATURE_RESPONSE
        {0x0425, &KnxNetIpConnector::onRcvdTunnelingFeature}, // TUNNELLING_FEATURE_INFO
        {0xF080, &KnxNetIpConnector::onRcvdVexoRequest},
        {0xF081, nullptr}, // Vexo-protocol acknowledgement
    };

    const std::vector<std::uint8_t>& bytes = packet->getBuffer();
    // Set before the first possible log line and cleared on every way out, so receivedDump and
    // onRcvdDataRequest hide values for this frame alone.
    const ScopedFlag dispatching(_dispatchingHidden, packet->isHiddenInDumps());
    if (!isAcceptedDatagram(bytes))
    {
        poco_warning(connectorLogger(), fmt::format("Invalid KNXnet/IP header {}", receivedDump(bytes)));
        return;
    }
    const std::uint16_t serviceType = serviceTypeOf(bytes);
    const auto entry = std::find_if(std::begin(kDispatch), std::end(kDispatch),
                                    [&](const Dispatch& d) { return d.serviceType == serviceType; });
    if (entry == std::end(kDispatch))
    {
        poco_warning(connectorLogger(), fmt::format("Received unexpected frame {}",
                                                    receivedValue(serviceType, 2, packet->isHiddenInDumps())));
        return;
    }
    if (entry->handler == nullptr)
        return;
    // A handler's Poco exception ends here as a warning. If it travelled on it could reach rxImpl,
    // which answers with terminate(), and a single frame would cost the whole channel.
    try
    {
        (this->*(entry->handler))(bytes);
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(connectorLogger(), fmt::format("onRcvdKnxNetIpFrame {}", e.displayText()));
    }
}

std::string KnxNetIpConnector::receivedDump(const std::vector<std::uint8_t>& bytes) const
{
    if (_dispatchingHidden.load(std::memory_order_relaxed))
        return utility::HexDump::hidden(bytes.size());
    return utility::HexDump::datagram(bytes.data(), bytes.size(), utility::KnxNetIpFraming::Versions(_acceptedVersions));
}

bool KnxNetIpConnector::isAcceptedDatagram(const std::vector<std::uint8_t>& bytes) const
{
    return utility::KnxNetIpFraming::isDatagram(bytes.data(), bytes.size(),
                                                utility::KnxNetIpFraming::Versions(_acceptedVersions));
}

// The returned reference points into a static table, so it stays valid after the call.
const KnxNetIpConnector::SequenceRule& KnxNetIpConnector::receiveSequenceRule(std::uint8_t sequenceCounter) const
{
    // Over UDP: the expected counter, a repetition of the previous one, anything else.
    static constexpr SequenceRule kRules[] = {
        {true, true, true, nullptr},
        {true, false, false, "Repeat data ack. ({})"},
        {false, false, false, "Received data request with invalid sequence counter id. ({})"},
    };
    const std::uint8_t expected = _receiveSequenceCounter.load();
    // With 5 expected, 5 is delivered, 4 is only acknowledged, and 3 or 6 gets neither. With 0
    // expected, the cast turns -1 into 255, so a repetition is still recognised across the wrap.
    const SequenceRule& rule = sequenceCounter == expected                                   ? kRules[0]
                               : sequenceCounter == static_cast<std::uint8_t>(expected - 1) ? kRules[1]
                                                                                            : kRules[2];
    if (rule.warning != nullptr)
    {
        // The text is chosen at run time, so it needs fmt::runtime to pass fmt's compile-time
        // format check.
        poco_warning(connectorLogger(), fmt::format(fmt::runtime(rule.warning), sequenceCounter));
    }
    return rule;
}

void KnxNetIpConnector::advanceReceiveSequenceCounter()
{
    // The cast wraps 255 to 0, as the one-octet counter does. Load and store are separate steps,
    // so two threads must not advance it at once.
    _receiveSequenceCounter.store(static_cast<std::uint8_t>(_receiveSequenceCounter.load() + 1));
}

// Over UDP the acknowledgement goes first and the counter moves last. If sending the
// acknowledgement throws, nothing is delivered and the counter stays, so a repetition of the
// request still counts as the expected one.
void KnxNetIpConnector::onRcvdDataRequest(std::vector<std::uint8_t> telegram, std::uint8_t channelId,
                                          std::uint8_t sequenceCounter)
{
    const bool hidden = _dispatchingHidden.load(std::memory_order_relaxed);
    // A request for another channel is dropped without an acknowledgement and leaves the counter
    // untouched.
    if (!isOwnChannel(channelId))
    {
        poco_warning(connectorLogger(), fmt::format("Received data request with invalid channel id (expected: {}, get: {})",
                                           getChannelId(), receivedValue(channelId, 1, hidden)));
        return;
    }
    // Moves the telegram out, so it may run at most once per request.
    const auto deliver = [&] {
        auto packet = std::make_shared<KnxPacket>(0ul);
        packet->getBuffer() = std::move(telegram);
        // The packet travels on after the dispatch flag is cleared, so it has to carry the mark
        // itself.
        packet->setHiddenInDumps(hidden);
        routeRx(std::move(packet));
    };
    // Over TCP the sequence counter is neither checked nor advanced, and no acknowledgement is
    // sent.
    if (isTcp())
    {
        deliver();
        return;
    }
    const SequenceRule& rule = receiveSequenceRule(sequenceCounter);
    if (rule.acknowledge)
        sendDataAck(sequenceCounter);
    if (rule.deliver)
        deliver();
    if (rule.advance)
        advanceReceiveSequenceCounter();
}

// The body has to be the one that frame.read() fills, and its telegram is moved out. True means
// that the frame was valid, not that the telegram was delivered: a wrong channel id or counter
// returns true as well.
bool KnxNetIpConnector::deliverDataRequest(knx::AbstractFormatter& frame, knx::DataRequestBody& body,
                                           const std::vector<std::uint8_t>& bytes)
{
    frame.read(bytes);
    if (!frame.isValid())
        return false;
    const knx::ConnectionHeader& header = body.getConnectionHeader();
    onRcvdDataRequest(std::move(body.getTelegram()), header.getChannelId(), header.getSequenceCounter());
    return true;
}

// Echoes the counter of the request, not the expected one, so a repetition is answered with its
// own number.
void KnxNetIpConnector::sendDataAck(std::uint8_t sequenceCounter)
{
    std::vector<std::uint8_t> bytes;
    buildDataAck(bytes, _channelId.load(), sequenceCounter);
    requireTransportLayer()->sendKnxNetIpFrame(bytes);
}

void KnxNetIpConnector::onRcvdTunnelingRequest(const std::vector<std::uint8_t>&) {}

void KnxNetIpConnector::onRcvdTunnelingFeature(const std::vector<std::uint8_t>&) {}

void KnxNetIpConnector::onRcvdDeviceConfigurationRequest(const std::vector<std::uint8_t>&) {}

void KnxNetIpConnector::onRcvdVexoRequest(const std::vector<std::uint8_t>&) {}
} // namespace tarvo::access
