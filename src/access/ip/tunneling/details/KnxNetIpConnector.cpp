#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "access/core/AccessPortException.h"
#include "access/core/ExceptionBuilder.h"
#include "access/core/KnxPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/TcpTransportLayer.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "access/ip/tunneling/details/UdpTransportLayer.h"
#include "connector/CallbackThreadManager.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "knx/ChannelIdValidator.h"
#include "knx/KnxNetIpFrames.h"
#include "utility/HexDump.h"
#include "utility/ScopedSemaphore.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Thread.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.KnxNetIpConnector");
    return instance;
}

constexpr std::uint8_t kNoError = 0x00;
constexpr std::uint8_t kConnectionIdError = 0x21;
constexpr std::uint8_t kKnxConnectionError = 0x27;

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

using ConnectionStateResponse = knx::ChannelIdValidator<knx::ConnectionStateResponseFrame>;
using DisconnectResponse = knx::ChannelIdValidator<knx::DisconnectResponseFrame>;

std::uint16_t serviceTypeOf(const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
}

} // namespace

void validateStatusCode(std::uint8_t status)
{
    if (status == kNoError || status == kKnxConnectionError)
        return;
    ExceptionBuilder::throwKnxNetIpException(status);
}

KnxNetIpConnector::KnxNetIpConnector()
    : _keepAliveTimer(2500, 2500), _lastReceive(now()), _lastKeepAlive(now())
{
}

KnxNetIpConnector::~KnxNetIpConnector()
{
    _keepAliveTimer.stop();
    stopWorkers();
}

Poco::Clock::ClockVal KnxNetIpConnector::now()
{
    return Poco::Clock().raw();
}

// Settings

void KnxNetIpConnector::setSettings(const std::string& ourIpAddress, const std::string& remoteIpAddress,
                                    unsigned short port, knx::HostProtocol hostProtocol, bool natMode)
{
    _ourIpAddress = ourIpAddress;
    _remoteIpAddress = remoteIpAddress;
    _port = port;
    _hostProtocol = hostProtocol;
    _natMode = natMode;
}

void KnxNetIpConnector::open(const std::string& ourIpAddress, const std::string& remoteIpAddress,
                             unsigned short port, knx::HostProtocol hostProtocol, bool natMode)
{
    setSettings(ourIpAddress, remoteIpAddress, port, hostProtocol, natMode);
    open();
}

void KnxNetIpConnector::open()
{
    QueueConnector::open();
    connectLogicalIfDisconnected();
}

std::string KnxNetIpConnector::getDescription() const
{
    return std::string();
}

void KnxNetIpConnector::enableSecure(bool)
{
    throw AccessPortException("Security is not supported", 0x1000);
}

std::vector<std::uint8_t> KnxNetIpConnector::getCrd() const
{
    std::lock_guard<std::mutex> lock(_crdMutex);
    return _crd;
}

void KnxNetIpConnector::setCrd(const std::vector<std::uint8_t>& crd)
{
    std::lock_guard<std::mutex> lock(_crdMutex);
    _crd = crd;
}

std::uint8_t KnxNetIpConnector::getSendSequenceCounter() const
{
    const auto transport = getTransportLayer();
    return transport ? transport->getSendSequenceCounter() : 0;
}

unsigned short KnxNetIpConnector::getOurPortNumber() const
{
    const auto socket = getSocketLayer();
    if (!socket)
        throw Poco::IllegalStateException("Socket layer is not initialized");
    return socket->getOurPortNumber();
}

std::shared_ptr<KnxNetIpSocketLayer> KnxNetIpConnector::getSocketLayer() const
{
    std::lock_guard<std::mutex> lock(_layerMutex);
    return _socketLayer;
}

std::shared_ptr<KnxNetIpTransportLayer> KnxNetIpConnector::getTransportLayer() const
{
    std::lock_guard<std::mutex> lock(_layerMutex);
    return _transportLayer;
}

std::shared_ptr<KnxNetIpTransportLayer> KnxNetIpConnector::requireTransportLayer() const
{
    auto transport = getTransportLayer();
    if (!transport)
        throw Poco::IllegalStateException("Transport layer is not initialized");
    return transport;
}

void KnxNetIpConnector::interruptRxImpl()
{
    if (const auto socket = getSocketLayer())
        socket->wakeReceive();
}

// Opening and closing

void KnxNetIpConnector::openImpl()
{
    stopRxThread();
    try
    {
        std::shared_ptr<KnxNetIpSocketLayer> socket;
        std::shared_ptr<KnxNetIpTransportLayer> transport;
        if (isTcp())
        {
            socket = std::make_shared<TcpSocketLayer>(*this, _ourIpAddress, _remoteIpAddress, _port);
            transport = std::make_shared<TcpTransportLayer>(*this);
        }
        else
        {
            socket = std::make_shared<UdpSocketLayer>(*this, _ourIpAddress, _remoteIpAddress, _port);
            transport = std::make_shared<UdpTransportLayer>(*this);
        }
        socket->setAcceptedProtocolVersions(_acceptedVersions);
        socket->setTransportPacketProtocol(_transportPacketProtocol);
        socket->setPollMilliseconds(_timeouts.receivePoll);
        KnxNetIpLayer::setUpperLayer(socket, transport);
        {
            std::lock_guard<std::mutex> lock(_layerMutex);
            _socketLayer = socket;
            _transportLayer = transport;
        }
        std::lock_guard<std::mutex> connect(_connectMutex);
        connectLogical();
    }
    catch (...)
    {
        releaseLayers();
        throw;
    }
}

void KnxNetIpConnector::closeImpl()
{
    try
    {
        disconnectLogical();
    }
    catch (const Poco::Exception&)
    {
        releaseLayers();
        throw;
    }
    releaseLayers();
    QueueConnector::closeImpl();
}

void KnxNetIpConnector::releaseLayers()
{
    _keepAliveTimer.stop();
    stopRxThread();
    std::shared_ptr<KnxNetIpSocketLayer> socket;
    std::shared_ptr<KnxNetIpTransportLayer> transport;
    {
        std::lock_guard<std::mutex> lock(_layerMutex);
        socket.swap(_socketLayer);
        transport.swap(_transportLayer);
    }
    transport.reset();
    socket.reset();
}

void KnxNetIpConnector::endChannel()
{
    stopRxThread();
    if (const auto socket = getSocketLayer())
        socket->close();
}

// Logical connection

void KnxNetIpConnector::connectLogical()
{
    const auto socket = getSocketLayer();
    if (!socket)
        throw Poco::Exception("Socket layer is not initialized");
    // A connect after a lost channel binds (or connects) anew.
    stopRxThread();
    socket->open();
    startRxThread(0);

    ConnectFormatter response;
    processConnect(response);
    validateStatusCode(response.getStatusCode());

    // Channel and CRD are taken from the answer of this very exchange, before the
    // connector counts as connected.
    _channelId.store(response.getChannelId());
    setCrd(response.getCrd());
    socket->acceptDataEndpoint(response.getDataHost(), response.getDataPort());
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
    std::uint8_t status = kNoError;
    try
    {
        DisconnectResponse response(_channelId.load());
        processDisconnect(response);
        status = response.getBody().getStatusCode();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("disconnect, The connection could not disconnect. ({})", e.displayText()));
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

template <class Exchange>
bool KnxNetIpConnector::exchangeOnChannel(Exchange exchange)
{
    utility::ScopedSemaphore control(_controlSemaphore);
    // The exchange that held the semaphore before and failed has ended this channel: its
    // disconnection follows, and another exchange on the channel would only delay it.
    if (_channelEnded.load())
        return false;
    // Ended until the exchange went through, so that a failure (an exception) leaves the
    // channel ended before the semaphore is released.
    _channelEnded.store(true);
    exchange();
    _channelEnded.store(false);
    return true;
}

void KnxNetIpConnector::processDisconnect(knx::AbstractFormatter& response)
{
    const auto transport = requireTransportLayer();
    utility::ScopedSemaphore control(_controlSemaphore);
    std::vector<std::uint8_t> request;
    buildDisconnectRequest(request);
    transport->sendControlFrame(KnxNetIpTransportLayer::Disconnect, request, response, _timeouts.disconnect);
}

template <class Frame>
void KnxNetIpConnector::buildChannelRequest(std::vector<std::uint8_t>& bytes) const
{
    Frame frame;
    frame.setDefaults();
    frame.getHeader().setProtocolVersion(_headerProtocolVersion);
    frame.getBody().setChannelId(_channelId.load());
    addOurHpai(frame.getBody().getHpai());
    frame.write(bytes);
}

void KnxNetIpConnector::buildConnectionstateRequest(std::vector<std::uint8_t>& bytes) const
{
    buildChannelRequest<knx::ConnectionStateRequestFrame>(bytes);
}

void KnxNetIpConnector::buildDisconnectRequest(std::vector<std::uint8_t>& bytes) const
{
    buildChannelRequest<knx::DisconnectRequestFrame>(bytes);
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

// Keep-alive

void KnxNetIpConnector::startKeepAliveTimer()
{
    _keepAliveTimer.stop();
    _keepAliveTimer.setStartInterval(_timeouts.keepAliveTick);
    _keepAliveTimer.setPeriodicInterval(_timeouts.keepAliveTick);
    connector::startTimer(_keepAliveTimer,
                          Poco::TimerCallback<KnxNetIpConnector>(*this, &KnxNetIpConnector::onKeepAliveTimer));
    const Poco::Clock::ClockVal current = now();
    _lastReceive.store(current - _timeouts.idleReceive * 1000);
    _lastKeepAlive.store(current - _timeouts.keepAliveInterval * 1000);
}

void KnxNetIpConnector::stopKeepAliveTimer()
{
    _keepAliveTimer.restart(0);
}

void KnxNetIpConnector::onKeepAliveTimer(Poco::Timer& timer)
{
    if (!_connected.load())
    {
        timer.restart(0);
        return;
    }
    if (!getTransportLayer())
    {
        poco_error(logger(), "onKeepAliveTimer but transportLayer_ null -> ignore");
        return;
    }
    const Poco::Clock::ClockVal current = now();
    const bool intervalDue = current - _lastKeepAlive.load() >= _timeouts.keepAliveInterval * 1000;
    const bool idle = current - _lastReceive.load() >= _timeouts.idleReceive * 1000;
    if (!intervalDue && (isTcp() || !idle))
        return;
    doKeepAlive();
}

void KnxNetIpConnector::doKeepAlive()
{
    // A tick that waited while the channel ended has nothing to keep alive.
    if (!_connected.load())
        return;
    try
    {
        ConnectionStateResponse response(_channelId.load());
        // A channel that an exchange before ended: that caller raises the end.
        if (!processConnectionstate(response))
            return;
        const std::uint8_t status = response.getBody().getStatusCode();
        validateStatusCode(status);
        sendKnxBusStateSignal(status);
        _lastKeepAlive.store(now());
    }
    catch (const Poco::Exception& e)
    {
        // A keep-alive that waited for the control semaphore while another caller disconnected
        // fails on the closed socket: that caller raises the end.
        if (!_connected.load())
            return;
        poco_error(logger(), fmt::format("Error doKeepAlive {} (channel id {})", e.displayText(), _channelId.load()));
        tryDisconnectLogical();
    }
}

void KnxNetIpConnector::sendKnxBusStateSignal(std::uint8_t status)
{
    if (status == kNoError)
        routeEvent(EventBusConnected);
    else if (status == kKnxConnectionError)
        routeEvent(EventBusDisconnected);
}

// Transmitting and receiving

void KnxNetIpConnector::txImpl(std::shared_ptr<connector::Packet> packet)
{
    connectLogicalIfDisconnected();
    bool endedBefore = false;
    try
    {
        const auto telegram = KnxPacket::convert(packet, true);
        const auto transport = requireTransportLayer();
        endedBefore = !exchangeOnChannel([&] {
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
        poco_information(logger(), fmt::format("Error in txImpl, {}", e.displayText()));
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
        if (socket->receive(packets))
            _lastReceive.store(now());
        for (auto& packet : packets)
            socket->onRcvdKnxNetIpFrame(std::move(packet));
    }
    catch (const Poco::TimeoutException&)
    {
        // Nothing arrived in this pass.
    }
    catch (const Poco::Exception& e)
    {
        poco_information(logger(), fmt::format("Error in rxImpl, {}", e.displayText()));
        socket->terminate();
        throw;
    }
}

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
    if (!isAcceptedDatagram(bytes))
    {
        poco_warning(logger(), fmt::format("Invalid KNXnet/IP header {}",
                                           utility::HexDump::masked(bytes.data(), bytes.size())));
        return;
    }
    const std::uint16_t serviceType = serviceTypeOf(bytes);
    const auto entry = std::find_if(std::begin(kDispatch), std::end(kDispatch),
                                    [&](const Dispatch& d) { return d.serviceType == serviceType; });
    if (entry == std::end(kDispatch))
    {
        poco_warning(logger(), fmt::format("Received unexpected frame {}", serviceType));
        return;
    }
    if (entry->handler == nullptr)
        return;
    try
    {
        (this->*(entry->handler))(bytes);
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("onRcvdKnxNetIpFrame {}", e.displayText()));
    }
}

bool KnxNetIpConnector::isAcceptedDatagram(const std::vector<std::uint8_t>& bytes) const
{
    return frame::knxnetip::checkDatagram(bytes.data(), bytes.size()) == frame::knxnetip::DatagramCheck::Valid &&
           std::find(_acceptedVersions.begin(), _acceptedVersions.end(), bytes[1]) != _acceptedVersions.end();
}

void KnxNetIpConnector::onRcvdConnectResponse(const std::vector<std::uint8_t>& bytes)
{
    // Only the waiting connect takes channel id and CRD, from its own answer: a late or stray
    // response never touches the channel of a running connection.
    if (!_connectPending.exchange(false))
    {
        poco_warning(logger(), "Received connect response while no connect waits");
        return;
    }
    ConnectFormatter response;
    response.read(bytes);
    if (!response.isValid())
    {
        poco_warning(logger(), "Received invalid connect response");
    }
    else if (response.getStatusCode() != kNoError && response.getStatusCode() != kKnxConnectionError)
    {
        poco_warning(logger(), fmt::format("Received negative connect response ({})", response.getStatusCode()));
    }
    Poco::Thread::sleep(_timeouts.connectResponsePause);
}

void KnxNetIpConnector::onRcvdDisconnectRequest(const std::vector<std::uint8_t>& bytes)
{
    knx::DisconnectRequestFrame request;
    request.read(bytes);
    if (!request.isValid())
    {
        poco_warning(logger(), "Received invalid disconnect request");
        return;
    }
    onRcvdDisconnectRequest(request.getBody().getChannelId());
}

void KnxNetIpConnector::onRcvdDisconnectRequest(std::uint8_t channelId)
{
    if (!isOwnChannel(channelId))
    {
        poco_warning(logger(), "Received disconnect request with invalid channel id");
        sendDisconnectResponse(channelId, kConnectionIdError);
        return;
    }
    poco_warning(logger(), "The KNXNet/IP device has closed the connection");
    routeEvent(EventClosing);
    stopKeepAliveTimer();
    sendDisconnectResponse(channelId, kNoError);
    _connected.store(false);
    routeEvent(EventConnectionTerminated);
    routeEvent(EventClosed);
}

void KnxNetIpConnector::sendDisconnectResponse(std::uint8_t channelId, std::uint8_t status)
{
    poco_information(logger(), fmt::format("sendDisconnectResponse (Id: {})", channelId));
    knx::DisconnectResponseFrame response;
    response.setDefaults();
    response.getBody().setChannelId(channelId);
    response.getBody().setStatusCode(status);
    std::vector<std::uint8_t> bytes;
    response.write(bytes);
    requireTransportLayer()->sendKnxNetIpFrame(bytes);
}

const KnxNetIpConnector::SequenceRule& KnxNetIpConnector::receiveSequenceRule(std::uint8_t sequenceCounter) const
{
    // Over UDP: the expected counter, a repetition of the previous one, anything else.
    static constexpr SequenceRule kRules[] = {
        {true, true, true, nullptr},
        {true, false, false, "Repeat data ack. ({})"},
        {false, false, false, "Received data request with invalid sequence counter id. ({})"},
    };
    const std::uint8_t expected = _receiveSequenceCounter.load();
    const SequenceRule& rule = sequenceCounter == expected                                   ? kRules[0]
                               : sequenceCounter == static_cast<std::uint8_t>(expected - 1) ? kRules[1]
                                                                                            : kRules[2];
    if (rule.warning != nullptr)
    {
        poco_warning(logger(), fmt::format(fmt::runtime(rule.warning), sequenceCounter));
    }
    return rule;
}

void KnxNetIpConnector::advanceReceiveSequenceCounter()
{
    _receiveSequenceCounter.store(static_cast<std::uint8_t>(_receiveSequenceCounter.load() + 1));
}

void KnxNetIpConnector::onRcvdDataRequest(std::vector<std::uint8_t> telegram, std::uint8_t channelId,
                                          std::uint8_t sequenceCounter)
{
    if (!isOwnChannel(channelId))
    {
        poco_warning(logger(), fmt::format("Received data request with invalid channel id (expected: {}, get: {})",
                                           getChannelId(), channelId));
        return;
    }
    const auto deliver = [&] {
        auto packet = std::make_shared<KnxPacket>(0ul);
        packet->getBuffer() = std::move(telegram);
        routeRx(std::move(packet));
    };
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
