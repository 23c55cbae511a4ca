#include "support/FakeKnxNetIpServer.h"

#include <Poco/Net/NetException.h>
#include <Poco/Timespan.h>

#include <algorithm>

namespace tarvo::test {

namespace {

using Bytes = FakeKnxNetIpServer::Bytes;

constexpr std::uint8_t kNoMoreConnections = 0x24;
constexpr std::uint8_t kConnectionIdError = 0x21;
constexpr std::uint8_t kKnxConnectionError = 0x27;

constexpr auto kIdlePoll = std::chrono::milliseconds(2);

std::uint8_t hi(unsigned int value)
{
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint8_t lo(unsigned int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

bool readable(Poco::Net::Socket& socket)
{
    return socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ);
}

} // namespace

const char* const FakeKnxNetIpServer::Host = "127.0.0.1";

std::uint16_t FakeKnxNetIpServer::LoggedFrame::serviceType() const
{
    return bytes.size() < 4 ? 0 : static_cast<std::uint16_t>((bytes[2] << 8) | bytes[3]);
}

FakeKnxNetIpServer::FakeKnxNetIpServer()
    : _control(Poco::Net::SocketAddress(Host, 0), false)
    , _data(Poco::Net::SocketAddress(Host, 0), false)
    , _spoofer(Poco::Net::SocketAddress(Host, 0), false)
    , _listener(Poco::Net::SocketAddress(Host, 0))
{
    const auto bind = [this](std::uint16_t type, void (FakeKnxNetIpServer::*handler)(const Exchange&)) {
        _handlers[type] = [handler](FakeKnxNetIpServer& server, const Exchange& exchange) {
            (server.*handler)(exchange);
        };
    };
    bind(kConnectRequest, &FakeKnxNetIpServer::handleConnect);
    bind(kConnectionStateRequest, &FakeKnxNetIpServer::handleConnectionState);
    bind(kDisconnectRequest, &FakeKnxNetIpServer::handleDisconnectRequest);
    bind(kDisconnectResponse, &FakeKnxNetIpServer::handleDisconnectResponse);
    bind(kTunnelingRequest, &FakeKnxNetIpServer::handleTunneling);
    bind(kFeatureGet, &FakeKnxNetIpServer::handleFeature);
    bind(kFeatureSet, &FakeKnxNetIpServer::handleFeature);
    _thread = std::thread([this] { run(); });
}

FakeKnxNetIpServer::~FakeKnxNetIpServer()
{
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    _thread.join();
}

unsigned short FakeKnxNetIpServer::udpPort() const
{
    return _control.address().port();
}

unsigned short FakeKnxNetIpServer::dataPort() const
{
    return _data.address().port();
}

unsigned short FakeKnxNetIpServer::tcpPort() const
{
    return _listener.address().port();
}

void FakeKnxNetIpServer::configure(const std::function<void(Script&)>& f)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    f(_script);
}

void FakeKnxNetIpServer::setHandler(std::uint16_t serviceType, Handler handler)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _handlers[serviceType] = std::move(handler);
}

void FakeKnxNetIpServer::addModel(std::shared_ptr<SimulatedDeviceModel> model)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _models.push_back(std::move(model));
}

Bytes FakeKnxNetIpServer::frame(std::uint16_t serviceType, const Bytes& body)
{
    const std::size_t total = 6 + body.size();
    Bytes bytes{0x06, 0x10, hi(serviceType), lo(serviceType), hi(static_cast<unsigned int>(total)),
                lo(static_cast<unsigned int>(total))};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The server's thread

void FakeKnxNetIpServer::run()
{
    std::unique_lock<std::recursive_mutex> lock(_mutex);
    while (!_stop)
    {
        while (!_due.empty() && _due.begin()->first <= Clock::now())
        {
            Due due = std::move(_due.begin()->second);
            _due.erase(_due.begin());
            if (due.serviceType != 0)
                sendOwnRequest(due.transport, due.serviceType, due.bytes);
            else
                sendUnlocked(due.transport, due.bytes);
        }
        bool busy = false;
        try
        {
            for (Poco::Net::DatagramSocket* socket : {&_control, &_data})
                if (readable(*socket))
                {
                    serveUdp(*socket);
                    busy = true;
                }
            if (readable(_listener))
            {
                _stream = _listener.acceptConnection();
                _streamOpen = true;
                _streamPending.clear();
                busy = true;
            }
            if (_streamOpen && readable(_stream))
            {
                serveTcp();
                busy = true;
            }
        }
        catch (const Poco::Exception&)
        {
            // A client that went away in the middle of a read; the next pass goes on.
        }
        if (!busy)
            _changed.wait_for(lock, kIdlePoll);
    }
}

void FakeKnxNetIpServer::serveUdp(Poco::Net::DatagramSocket& socket)
{
    std::uint8_t buffer[2048];
    Exchange exchange{Transport::Udp, {}, {}};
    const int n = socket.receiveFrom(buffer, sizeof(buffer), exchange.sender);
    if (n <= 0)
        return;
    exchange.request.assign(buffer, buffer + n);
    _udpClient = exchange.sender;
    log(Direction::Received, Transport::Udp, exchange.request);
    dispatch(exchange);
}

void FakeKnxNetIpServer::serveTcp()
{
    std::uint8_t buffer[2048];
    const int n = _stream.receiveBytes(buffer, sizeof(buffer));
    if (n <= 0)
    {
        endStream();
        return;
    }
    _streamPending.insert(_streamPending.end(), buffer, buffer + n);
    std::size_t i = 0;
    while (_streamPending.size() - i >= 6)
    {
        const std::size_t total = static_cast<std::size_t>((_streamPending[i + 4] << 8) | _streamPending[i + 5]);
        if (_streamPending[i] != 6 || total < 6)
        {
            ++i;
            continue;
        }
        if (_streamPending.size() - i < total)
            break;
        Exchange exchange{Transport::Tcp,
                          Bytes(_streamPending.begin() + static_cast<std::ptrdiff_t>(i),
                                _streamPending.begin() + static_cast<std::ptrdiff_t>(i + total)),
                          {}};
        i += total;
        log(Direction::Received, Transport::Tcp, exchange.request);
        dispatch(exchange);
    }
    _streamPending.erase(_streamPending.begin(), _streamPending.begin() + static_cast<std::ptrdiff_t>(i));
}

void FakeKnxNetIpServer::dispatch(const Exchange& exchange)
{
    if (exchange.request.size() < 6)
        return;
    const std::uint16_t type = static_cast<std::uint16_t>((exchange.request[2] << 8) | exchange.request[3]);
    const auto handler = _handlers.find(type);
    if (handler != _handlers.end())
        handler->second(*this, exchange);
}

void FakeKnxNetIpServer::log(Direction direction, Transport transport, const Bytes& bytes)
{
    _log.push_back(LoggedFrame{direction, transport, bytes, Clock::now()});
    _changed.notify_all();
}

// Sending

void FakeKnxNetIpServer::sendUnlocked(Transport transport, const Bytes& frame, Poco::Net::DatagramSocket* from)
{
    if (transport == Transport::Tcp)
    {
        if (!_streamOpen)
            return;
        log(Direction::Sent, transport, frame);
        _stream.sendBytes(frame.data(), static_cast<int>(frame.size()));
        return;
    }
    if (!_udpClient)
        return;
    log(Direction::Sent, transport, frame);
    (from != nullptr ? *from : _control).sendTo(frame.data(), static_cast<int>(frame.size()), *_udpClient);
}

void FakeKnxNetIpServer::send(Transport transport, const Bytes& frame)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(transport, frame, transport == Transport::Udp ? &requestSocket() : nullptr);
}

void FakeKnxNetIpServer::sendStream(const Bytes& octets)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(Transport::Tcp, octets);
}

void FakeKnxNetIpServer::closeStream()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_streamOpen)
        _stream.shutdown();
    endStream();
}

void FakeKnxNetIpServer::endStream()
{
    if (!_streamOpen)
        return;
    _stream.close();
    _streamOpen = false;
    for (const std::uint8_t channel : _streamChannels)
        _channels.erase(channel);
    _streamChannels.clear();
}

void FakeKnxNetIpServer::reply(const Exchange& exchange, const Bytes& frame)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(exchange.transport, frame);
}

Poco::Net::DatagramSocket& FakeKnxNetIpServer::requestSocket()
{
    return _script.separateDataEndpoint ? _data : _control;
}

FakeKnxNetIpServer::Ack FakeKnxNetIpServer::nextAck()
{
    if (_script.acks.empty())
        return Ack();
    const Ack ack = _script.acks.front();
    _script.acks.pop_front();
    return ack;
}

std::uint8_t FakeKnxNetIpServer::nextSendCounter()
{
    return _sendCounter++;
}

void FakeKnxNetIpServer::sendOwnRequest(Transport transport, std::uint16_t serviceType, const Bytes& payload)
{
    Bytes body{0x04, _currentChannel, nextSendCounter(), 0x00};
    body.insert(body.end(), payload.begin(), payload.end());
    sendUnlocked(transport, frame(serviceType, body), transport == Transport::Udp ? &requestSocket() : nullptr);
}

void FakeKnxNetIpServer::sendTunnelingRequest(const Bytes& cemi, const Request& request)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const std::uint8_t counter = request.sequenceCounter ? *request.sequenceCounter : nextSendCounter();
    Bytes body{0x04, request.channelId.value_or(_currentChannel), counter, 0x00};
    body.insert(body.end(), cemi.begin(), cemi.end());
    Bytes bytes = frame(kTunnelingRequest, body);
    bytes.resize(bytes.size() - std::min(request.cut, bytes.size()));
    bytes.insert(bytes.end(), request.pad, 0x00);
    Poco::Net::DatagramSocket* from = request.fromSpoofer ? &_spoofer : &requestSocket();
    sendUnlocked(request.transport, bytes, request.transport == Transport::Udp ? from : nullptr);
}

void FakeKnxNetIpServer::sendDisconnectRequest(std::uint8_t channelId, Transport transport)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    sendUnlocked(transport, frame(kDisconnectRequest, {channelId, 0x00, 0x08, 0x01, 127, 0, 0, 1, hi(udpPort()),
                                                       lo(udpPort())}));
}

void FakeKnxNetIpServer::scheduleUnlocked(Clock::duration delay, Due due)
{
    _due.emplace(Clock::now() + delay, std::move(due));
    _changed.notify_all();
}

// The default handlers

void FakeKnxNetIpServer::handleConnect(const Exchange& exchange)
{
    if (!_script.answerConnect)
        return;
    std::uint8_t status = _script.connectStatus;
    if ((status == 0x00 || status == kKnxConnectionError) && _channels.size() >= _script.maxChannels)
        status = kNoMoreConnections;
    if (status != 0x00 && status != kKnxConnectionError)
    {
        reply(exchange, frame(kConnectResponse, {0x00, status}));
        return;
    }
    std::uint8_t channel = static_cast<std::uint8_t>(_script.firstChannelId + _nextChannel++);
    if (channel == 0)
        channel = static_cast<std::uint8_t>(_script.firstChannelId + _nextChannel++);
    _channels.insert(channel);
    if (exchange.transport == Transport::Tcp)
        _streamChannels.insert(channel);
    _currentChannel = channel;
    _sendCounter = 0;
    _expectedCounter = 0;
    const bool udp = exchange.transport == Transport::Udp;
    const unsigned short port = _script.separateDataEndpoint ? dataPort() : udpPort();
    Bytes body{channel, status};
    const Bytes hpai = udp ? Bytes{0x08, 0x01, 127, 0, 0, 1, hi(port), lo(port)} : Bytes{0x08, 0x02, 0, 0, 0, 0, 0, 0};
    body.insert(body.end(), hpai.begin(), hpai.end());
    const Bytes crd{0x04, 0x04, hi(_script.tunnelAddress), lo(_script.tunnelAddress)};
    body.insert(body.end(), crd.begin(), crd.end());
    reply(exchange, frame(kConnectResponse, body));
}

void FakeKnxNetIpServer::handleConnectionState(const Exchange& exchange)
{
    if (!_script.answerConnectionState || exchange.request.size() < 7)
        return;
    const std::uint8_t channel = exchange.request[6];
    const std::uint8_t status = _channels.count(channel) != 0 ? _script.connectionStateStatus : kConnectionIdError;
    reply(exchange, frame(kConnectionStateResponse, {channel, status}));
}

void FakeKnxNetIpServer::handleDisconnectRequest(const Exchange& exchange)
{
    if (exchange.request.size() < 7)
        return;
    const std::uint8_t channel = exchange.request[6];
    _channels.erase(channel);
    if (_script.answerDisconnect)
        reply(exchange, frame(kDisconnectResponse, {channel, 0x00}));
}

void FakeKnxNetIpServer::handleDisconnectResponse(const Exchange& exchange)
{
    if (exchange.request.size() >= 7)
        _channels.erase(exchange.request[6]);
}

void FakeKnxNetIpServer::handleTunneling(const Exchange& exchange)
{
    const Bytes& request = exchange.request;
    if (request.size() < 10)
        return;
    const std::uint8_t channel = request[7];
    const std::uint8_t counter = request[8];
    const bool udp = exchange.transport == Transport::Udp;
    const bool inSequence = !udp || counter == _expectedCounter;
    if (udp && inSequence)
        ++_expectedCounter;

    std::vector<std::pair<Bytes, std::chrono::milliseconds>> answers;
    if (inSequence && _channels.count(channel) != 0)
    {
        const Bytes cemi(request.begin() + 10, request.end());
        const SimulatedAnswer collect = [&answers](Bytes bytes, std::chrono::milliseconds delay) {
            answers.emplace_back(std::move(bytes), delay);
        };
        for (const auto& model : _models)
            if (model->onSent(cemi, collect))
                break;
    }
    const auto sendAnswers = [&](bool immediate) {
        for (const auto& [cemi, delay] : answers)
        {
            if ((delay.count() == 0) != immediate)
                continue;
            if (immediate)
                sendOwnRequest(exchange.transport, kTunnelingRequest, cemi);
            else
                scheduleUnlocked(delay, Due{exchange.transport, kTunnelingRequest, cemi});
        }
    };

    if (udp)
    {
        const Ack ack = nextAck();
        if (_script.confirmBeforeAck)
            sendAnswers(true);
        const Bytes ackFrame =
            frame(kTunnelingAck, {0x04, ack.channelId.value_or(channel), ack.sequenceCounter.value_or(counter), ack.status});
        if (!ack.drop && ack.delay.count() == 0)
            reply(exchange, ackFrame);
        else if (!ack.drop)
            scheduleUnlocked(ack.delay, Due{exchange.transport, 0, ackFrame});
        if (!_script.confirmBeforeAck)
            sendAnswers(true);
    }
    else
    {
        sendAnswers(true);
    }
    sendAnswers(false);
}

void FakeKnxNetIpServer::handleFeature(const Exchange& exchange)
{
    const Bytes& request = exchange.request;
    if (request.size() < 12)
        return;
    const std::uint8_t channel = request[7];
    const std::uint8_t counter = request[8];
    const std::uint8_t featureId = request[10];
    if (exchange.transport == Transport::Udp)
    {
        const Ack ack = nextAck();
        if (ack.drop)
            return;
        reply(exchange, frame(kTunnelingAck, {0x04, ack.channelId.value_or(channel),
                                              ack.sequenceCounter.value_or(counter), ack.status}));
    }
    const auto it = _script.features.find(featureId);
    const Feature feature = it != _script.features.end() ? it->second : Feature();
    if (!feature.answer)
        return;
    Bytes payload{feature.answerFeatureId.value_or(featureId), feature.returnCode};
    const Bytes& value = feature.value.empty() && request[3] == lo(kFeatureSet)
                             ? Bytes(request.begin() + 12, request.end())
                             : feature.value;
    payload.insert(payload.end(), value.begin(), value.end());
    sendOwnRequest(exchange.transport, kFeatureResponse, payload);
}

// What happened

std::set<std::uint8_t> FakeKnxNetIpServer::channels() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _channels;
}

std::vector<FakeKnxNetIpServer::LoggedFrame> FakeKnxNetIpServer::frames() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _log;
}

std::vector<Bytes> FakeKnxNetIpServer::logged(Direction direction, std::uint16_t serviceType) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<Bytes> out;
    for (const auto& frame : _log)
        if (frame.direction == direction && frame.serviceType() == serviceType)
            out.push_back(frame.bytes);
    return out;
}

std::vector<Bytes> FakeKnxNetIpServer::received(std::uint16_t serviceType) const
{
    return logged(Direction::Received, serviceType);
}

std::vector<Bytes> FakeKnxNetIpServer::sent(std::uint16_t serviceType) const
{
    return logged(Direction::Sent, serviceType);
}

bool FakeKnxNetIpServer::waitFor(const std::function<bool(const std::vector<LoggedFrame>&)>& predicate,
                                 std::chrono::milliseconds limit) const
{
    std::unique_lock<std::recursive_mutex> lock(_mutex);
    return _changed.wait_for(lock, limit, [&] { return predicate(_log); });
}

bool FakeKnxNetIpServer::waitForReceived(std::uint16_t serviceType, std::size_t count,
                                         std::chrono::milliseconds limit) const
{
    return waitFor(
        [&](const std::vector<LoggedFrame>& log) {
            return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const LoggedFrame& frame) {
                       return frame.direction == Direction::Received && frame.serviceType() == serviceType;
                   })) >= count;
        },
        limit);
}

void FakeKnxNetIpServer::clearLog()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _log.clear();
}

} // namespace tarvo::test
