#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "knx/ChannelIdValidator.h"
#include "knx/KnxNetIpFrames.h"
#include "utility/ScopedSemaphore.h"
#include "utility/WaitCancellation.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <Poco/Thread.h>
#include <fmt/format.h>

// The logical connection: connecting, the connection-state and disconnect exchanges with the
// requests they send, and a disconnection by the server.

namespace tarvo::access {

namespace {

/// A CONNECT_RESPONSE in either form: reading tries the positive form (with data endpoint
/// and CRD) and falls back to the negative one (channel id and status only).
class ConnectFormatter : public knx::AbstractFormatter
{
public:
    std::uint64_t size() const override { return selected().size(); }
    bool isValid() const override { return selected().isValid(); }
    void setDefaults() override
    {
        _positive.setDefaults();
        _negative.setDefaults();
    }

    bool isPositive() const { return _isPositive; }
    std::uint8_t getChannelId() const
    {
        return _isPositive ? _positive.getBody().getChannelId() : _negative.getBody().getChannelId();
    }
    std::uint8_t getStatusCode() const
    {
        return _isPositive ? _positive.getBody().getStatusCode() : _negative.getBody().getStatusCode();
    }
    std::vector<std::uint8_t> getCrd() const
    {
        return _isPositive ? _positive.getBody().getCrd() : std::vector<std::uint8_t>();
    }
    /// The data endpoint the positive form names (0.0.0.0:0 for the negative one).
    std::string getDataHost() const
    {
        return (_isPositive ? _positive.getBody().getHpai().getIpAddress() : knx::IpAddress()).toString();
    }
    unsigned short getDataPort() const { return _isPositive ? _positive.getBody().getHpai().getPortNumber() : 0; }

protected:
    std::uint64_t readImpl(const knx::Buffer& buffer) override
    {
        const std::uint64_t negative = _negative.read(buffer);
        try
        {
            const std::uint64_t positive = _positive.read(buffer);
            _isPositive = true;
            return positive;
        }
        catch (const Poco::Exception&)
        {
            _isPositive = false;
            return negative;
        }
    }
    std::uint64_t writeImpl(knx::Buffer& buffer) override { return selected().write(buffer); }

private:
    const knx::AbstractFormatter& selected() const
    {
        return _isPositive ? static_cast<const knx::AbstractFormatter&>(_positive) : _negative;
    }
    knx::AbstractFormatter& selected()
    {
        return _isPositive ? static_cast<knx::AbstractFormatter&>(_positive) : _negative;
    }

    knx::GenericPositiveConnectResponseFrame _positive;
    knx::NegativeConnectResponseFrame _negative;
    bool _isPositive = true;
};

using DisconnectResponse = knx::ChannelIdValidator<knx::DisconnectResponseFrame>;

} // namespace

void KnxNetIpConnector::connectLogical()
{
    const auto socket = getSocketLayer();
    if (!socket)
        throw Poco::Exception("Socket layer is not initialized");
    // A connect after a lost channel binds (or connects) anew, unless the connect before it got
    // no answer over UDP: its socket stands, with the receive worker on it, so that the server's
    // late answers to the connects sent from it (a server that stood still answers the requests
    // it queued once it goes on) reach this connector, which gives the channels they grant back
    // (onRcvdConnectResponse). On a socket of its own each connect would leave the server a
    // channel that nobody gives back until the server's own time-out ends it.
    if (!_unansweredConnect.exchange(false))
    {
        stopRxThread();
        socket->open();
        startRxThread(0);
    }

    ConnectFormatter response;
    try
    {
        processConnect(response);
    }
    catch (const Poco::Net::NetException&)
    {
        throw;
    }
    catch (...)
    {
        _unansweredConnect.store(!isTcp());
        throw;
    }
    validateStatusCode(response.getStatusCode());

    // Channel and CRD are taken from the answer of this very exchange, before the
    // connector counts as connected.
    _channelId.store(response.getChannelId());
    setCrd(response.getCrd());
    // Over UDP the data endpoint the server named is heard beside the one contacted; a stream
    // has its one peer.
    if (auto* udp = dynamic_cast<UdpSocketLayer*>(socket.get()))
        udp->acceptDataEndpoint(response.getDataHost(), response.getDataPort());
    _receiveSequenceCounter.store(0);
    _channelEnded.store(false);
    _connected.store(true);

    startKeepAliveTimer();
    if (_coreVersion.load() < 2)
        doKeepAlive();
}

void KnxNetIpConnector::connectLogicalIfDisconnected()
{
    std::lock_guard<std::mutex> lock(_connectMutex);
    if (_connected.load())
        return;
    routeEvent(EventOpening);
    connectLogical();
    routeEvent(EventOpened);
}

void KnxNetIpConnector::disconnectLogical()
{
    if (!_connected.exchange(false))
        return;
    stopKeepAliveTimer();
    std::uint8_t status = KnxNetIpStatus::NoError;
    try
    {
        DisconnectResponse response(_channelId.load());
        processDisconnect(response);
        status = response.getBody().getStatusCode();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(connectorLogger(), fmt::format("disconnect, The connection could not disconnect. ({})", e.displayText()));
        // The server may be gone: the next connect must still start on a fresh socket.
        endChannel();
        throw;
    }
    endChannel();
    validateStatusCode(status);
}

bool KnxNetIpConnector::tryDisconnectLogical()
{
    routeEvent(EventClosing);
    bool disconnected = true;
    try
    {
        disconnectLogical();
    }
    catch (...)
    {
        disconnected = false;
    }
    routeEvent(EventConnectionTerminated);
    routeEvent(EventClosed);
    return disconnected;
}

void KnxNetIpConnector::onChannelTerminated()
{
    // The receive worker ends with the socket: the next connect opens them anew.
    _unansweredConnect.store(false);
    stopKeepAliveTimer();
    _connected.store(false);
    routeEvent(EventConnectionTerminated);
    routeEvent(EventClosed);
}

void KnxNetIpConnector::processConnect(knx::AbstractFormatter& response)
{
    const auto transport = requireTransportLayer();
    utility::ScopedSemaphore control(_controlSemaphore);
    std::vector<std::uint8_t> request;
    buildConnectRequest(request);
    // The receive path takes the one answer this connect expects; after a failed exchange a
    // late answer is a stray one.
    _connectPending.store(true);
    try
    {
        transport->sendControlFrame(KnxNetIpTransportLayer::Connect, request, response, _timeouts.connect);
    }
    catch (...)
    {
        _connectPending.store(false);
        throw;
    }
}

bool KnxNetIpConnector::processConnectionstate(knx::AbstractFormatter& response)
{
    const auto transport = requireTransportLayer();
    return exchangeOnChannel([&] {
        std::vector<std::uint8_t> request;
        buildConnectionstateRequest(request);
        transport->sendControlFrame(KnxNetIpTransportLayer::ConnectionState, request, response,
                                    _timeouts.connectionState);
    });
}

void KnxNetIpConnector::processDisconnect(knx::AbstractFormatter& response)
{
    const auto transport = requireTransportLayer();
    std::vector<std::uint8_t> request;
    // A worker that has given its exchange up still gives the channel back, so that the server
    // does not keep it, but waits for nothing: the server may be the one that does not answer.
    if (const utility::WaitCancellation* cancellation = utility::WaitCancellation::current();
        cancellation != nullptr && cancellation->isCancelled())
    {
        buildDisconnectRequest(request);
        transport->sendKnxNetIpFrame(request);
        cancellation->throwIfCancelled();
    }
    utility::ScopedSemaphore control(_controlSemaphore);
    buildDisconnectRequest(request);
    transport->sendControlFrame(KnxNetIpTransportLayer::Disconnect, request, response, _timeouts.disconnect);
}

template <class Frame>
void KnxNetIpConnector::buildChannelRequest(std::vector<std::uint8_t>& bytes, std::uint8_t channelId) const
{
    Frame frame;
    frame.setDefaults();
    frame.getHeader().setProtocolVersion(_headerProtocolVersion);
    frame.getBody().setChannelId(channelId);
    addOurHpai(frame.getBody().getHpai());
    frame.write(bytes);
}

void KnxNetIpConnector::buildConnectionstateRequest(std::vector<std::uint8_t>& bytes) const
{
    buildChannelRequest<knx::ConnectionStateRequestFrame>(bytes, _channelId.load());
}

void KnxNetIpConnector::buildDisconnectRequest(std::vector<std::uint8_t>& bytes) const
{
    buildChannelRequest<knx::DisconnectRequestFrame>(bytes, _channelId.load());
}

void KnxNetIpConnector::addOurHpai(knx::Hpai& hpai) const
{
    hpai.setProtocol(static_cast<std::uint8_t>(_hostProtocol));
    if (_natMode || isTcp())
    {
        hpai.setIpAddress(knx::IpAddress());
        hpai.setPortNumber(0);
        return;
    }
    hpai.setIpAddress(_ourIpAddress);
    hpai.setPortNumber(getOurPortNumber());
}

void KnxNetIpConnector::onRcvdConnectResponse(const std::vector<std::uint8_t>& bytes)
{
    ConnectFormatter response;
    response.read(bytes);
    // The waiting connect takes the first response that it reads as valid (its wait policy reads
    // with the same formatter): an invalid one leaves it waiting, and the one it takes is not
    // a stray.
    if (!response.isValid())
    {
        poco_warning(connectorLogger(), "Received invalid connect response");
        return;
    }
    const bool granted = response.getStatusCode() == KnxNetIpStatus::NoError ||
                         response.getStatusCode() == KnxNetIpStatus::KnxConnectionError;
    // Only the waiting connect takes channel id and CRD, from its own answer: a late or stray
    // response never touches the channel of a running connection. The pause after the waiting
    // connect's answer lets that connect stand on its channel before the next frame is read.
    if (!_connectPending.exchange(false))
    {
        if (granted && !(_connected.load() && isOwnChannel(response.getChannelId())))
        {
            giveChannelBack(response.getChannelId());
        }
        else
        {
            poco_warning(connectorLogger(), "Received connect response while no connect waits");
        }
        return;
    }
    if (!granted)
    {
        poco_warning(connectorLogger(),
                     fmt::format("Received negative connect response ({})", response.getStatusCode()));
    }
    Poco::Thread::sleep(_timeouts.connectResponsePause);
}

void KnxNetIpConnector::giveChannelBack(std::uint8_t channelId)
{
    // The late answer to a connect that gave up waiting: the server holds that channel for this
    // endpoint until its own time-out. It is given back as a channel is ended, without waiting:
    // the server's DISCONNECT_RESPONSE names that channel and no exchange of this connector
    // takes it.
    poco_warning(connectorLogger(),
                 fmt::format("Received connect response while no connect waits: channel {} given back", channelId));
    std::vector<std::uint8_t> request;
    buildChannelRequest<knx::DisconnectRequestFrame>(request, channelId);
    requireTransportLayer()->sendKnxNetIpFrame(request);
}

void KnxNetIpConnector::onRcvdDisconnectRequest(const std::vector<std::uint8_t>& bytes)
{
    knx::DisconnectRequestFrame request;
    request.read(bytes);
    if (!request.isValid())
    {
        poco_warning(connectorLogger(), "Received invalid disconnect request");
        return;
    }
    onRcvdDisconnectRequest(request.getBody().getChannelId());
}

void KnxNetIpConnector::onRcvdDisconnectRequest(std::uint8_t channelId)
{
    if (!isOwnChannel(channelId))
    {
        poco_warning(connectorLogger(), "Received disconnect request with invalid channel id");
        sendDisconnectResponse(channelId, KnxNetIpStatus::ConnectionIdError);
        return;
    }
    poco_warning(connectorLogger(), "The KNXNet/IP device has closed the connection");
    routeEvent(EventClosing);
    stopKeepAliveTimer();
    sendDisconnectResponse(channelId, KnxNetIpStatus::NoError);
    _connected.store(false);
    routeEvent(EventConnectionTerminated);
    routeEvent(EventClosed);
}

void KnxNetIpConnector::sendDisconnectResponse(std::uint8_t channelId, std::uint8_t status)
{
    poco_information(connectorLogger(), fmt::format("sendDisconnectResponse (Id: {})", channelId));
    knx::DisconnectResponseFrame response;
    response.setDefaults();
    response.getBody().setChannelId(channelId);
    response.getBody().setStatusCode(status);
    std::vector<std::uint8_t> bytes;
    response.write(bytes);
    requireTransportLayer()->sendKnxNetIpFrame(bytes);
}
} // namespace tarvo::access
