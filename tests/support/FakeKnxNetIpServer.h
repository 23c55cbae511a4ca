#pragma once

#include "support/SimulatedDeviceModel.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace tarvo::test {

// The KNXnet/IP service types the fake server and its tests speak of.
inline constexpr std::uint16_t kConnectRequest = 0x0205;
inline constexpr std::uint16_t kConnectResponse = 0x0206;
inline constexpr std::uint16_t kConnectionStateRequest = 0x0207;
inline constexpr std::uint16_t kConnectionStateResponse = 0x0208;
inline constexpr std::uint16_t kDisconnectRequest = 0x0209;
inline constexpr std::uint16_t kDisconnectResponse = 0x020A;
inline constexpr std::uint16_t kTunnelingRequest = 0x0420;
inline constexpr std::uint16_t kTunnelingAck = 0x0421;
inline constexpr std::uint16_t kFeatureGet = 0x0422;
inline constexpr std::uint16_t kFeatureResponse = 0x0423;
inline constexpr std::uint16_t kFeatureSet = 0x0424;
inline constexpr std::uint16_t kFeatureInfo = 0x0425;

/// A scripted KNXnet/IP server on 127.0.0.1 for what a real server cannot be made to do: one
/// UDP control socket (with a second data socket and a spoofing socket beside it) and one TCP
/// listener, on ephemeral ports, served by the server's own thread.
///
/// Each service type the server answers has one handler (handleConnect, handleTunneling, ...),
/// registered in a table; setHandler() replaces one or adds a service (device configuration,
/// description, routing). The knobs of the default handlers are the fields of Script, changed
/// through configure(). Received cEMI telegrams are offered to the SimulatedDeviceModels in
/// the order they were added; their answers come back as the server's TUNNELLING_REQUESTs.
/// Every frame in both directions is logged.
class FakeKnxNetIpServer
{
public:
    using Bytes = std::vector<std::uint8_t>;
    using Clock = std::chrono::steady_clock;

    enum class Transport
    {
        Udp,
        Tcp
    };
    enum class Direction
    {
        Received,
        Sent
    };

    struct LoggedFrame
    {
        Direction direction;
        Transport transport;
        Bytes bytes;
        Clock::time_point time;

        /// Octets 2-3; 0 for fewer than 4 octets.
        std::uint16_t serviceType() const;
    };

    /// One received frame and the way back to its sender.
    struct Exchange
    {
        Transport transport;
        Bytes request;
        Poco::Net::SocketAddress sender;
    };
    using Handler = std::function<void(FakeKnxNetIpServer& server, const Exchange& exchange)>;

    /// How the server acknowledges one TUNNELLING_REQUEST of the client (over UDP).
    struct Ack
    {
        bool drop = false;
        std::chrono::milliseconds delay{0};
        std::optional<std::uint8_t> channelId;
        std::optional<std::uint8_t> sequenceCounter;
        std::uint8_t status = 0x00;

        static Ack lost()
        {
            Ack ack;
            ack.drop = true;
            return ack;
        }
    };

    /// The server's answer to a tunnelling feature.
    struct Feature
    {
        std::uint8_t returnCode = 0x00;
        Bytes value;
        /// Answer with another feature id than the one asked for.
        std::optional<std::uint8_t> answerFeatureId;
        bool answer = true;
    };

    struct Script
    {
        // CONNECT_REQUEST
        bool answerConnect = true;
        /// 0x00 or 0x27: a channel in the full answer; any other status refuses the connect
        /// with channel id and status only, as a refusing server answers.
        std::uint8_t connectStatus = 0x00;
        /// More connects than channels are refused with 0x24 (E_NO_MORE_CONNECTIONS).
        std::size_t maxChannels = 1;
        std::uint8_t firstChannelId = 1;
        std::uint16_t tunnelAddress = 0x11FA;
        /// The data endpoint of the connect response is the data socket, not the control socket.
        bool separateDataEndpoint = false;

        // CONNECTIONSTATE_REQUEST
        bool answerConnectionState = true;
        std::uint8_t connectionStateStatus = 0x00;

        // DISCONNECT_REQUEST of the client
        bool answerDisconnect = true;

        // TUNNELLING_REQUEST of the client: one entry per request, normal acks once empty.
        std::deque<Ack> acks;
        /// Answers of the device models that are due at once go out before the ack.
        bool confirmBeforeAck = false;

        // TUNNELLING_FEATURE_GET / _SET, by feature id; unknown features answer return code 0.
        std::map<std::uint8_t, Feature> features;
    };

    /// How the server sends a TUNNELLING_REQUEST of its own.
    struct Request
    {
        std::optional<std::uint8_t> channelId;
        /// Default: the server's own send counter, which then advances.
        std::optional<std::uint8_t> sequenceCounter;
        bool fromSpoofer = false;
        /// Octets cut from the end (the header still announces them).
        std::size_t cut = 0;
        /// Octets appended behind the frame (the header does not count them).
        std::size_t pad = 0;
        Transport transport = Transport::Udp;

        Request& channel(std::uint8_t id) { channelId = id; return *this; }
        Request& counter(std::uint8_t value) { sequenceCounter = value; return *this; }
        Request& spoofed() { fromSpoofer = true; return *this; }
        Request& cutBy(std::size_t octets) { cut = octets; return *this; }
        Request& paddedBy(std::size_t octets) { pad = octets; return *this; }
        Request& over(Transport value) { transport = value; return *this; }
    };

    FakeKnxNetIpServer();
    ~FakeKnxNetIpServer();
    FakeKnxNetIpServer(const FakeKnxNetIpServer&) = delete;
    FakeKnxNetIpServer& operator=(const FakeKnxNetIpServer&) = delete;

    static const char* const Host;
    unsigned short udpPort() const;
    unsigned short dataPort() const;
    unsigned short tcpPort() const;

    /// Runs f on the script under the server's lock.
    void configure(const std::function<void(Script&)>& f);
    void setHandler(std::uint16_t serviceType, Handler handler);
    void addModel(std::shared_ptr<SimulatedDeviceModel> model);

    // The server's own frames

    /// A whole frame to the client (UDP: the last client address; TCP: the open stream).
    void send(Transport transport, const Bytes& frame);
    /// Octets as they are on the TCP stream (several frames, part of one, stray octets).
    void sendStream(const Bytes& octets);
    /// Ends the TCP stream (the client sees end of file).
    void closeStream();
    void sendTunnelingRequest(const Bytes& cemi, const Request& request);
    void sendTunnelingRequest(const Bytes& cemi) { sendTunnelingRequest(cemi, Request()); }
    void sendDisconnectRequest(std::uint8_t channelId, Transport transport = Transport::Udp);
    /// An answer from the exchange's own socket back to its sender.
    void reply(const Exchange& exchange, const Bytes& frame);

    // What happened

    std::set<std::uint8_t> channels() const;
    std::vector<LoggedFrame> frames() const;
    std::vector<Bytes> received(std::uint16_t serviceType) const;
    std::vector<Bytes> sent(std::uint16_t serviceType) const;
    /// Bounded wait until the predicate over the log holds.
    bool waitFor(const std::function<bool(const std::vector<LoggedFrame>&)>& predicate,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;
    bool waitForReceived(std::uint16_t serviceType, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;
    void clearLog();

    /// A frame: header (length 6, version 0x10, service type, total length) and body.
    static Bytes frame(std::uint16_t serviceType, const Bytes& body);

    // The default handlers (public so that a replacing handler can fall back on them)

    void handleConnect(const Exchange& exchange);
    void handleConnectionState(const Exchange& exchange);
    void handleDisconnectRequest(const Exchange& exchange);
    void handleDisconnectResponse(const Exchange& exchange);
    void handleTunneling(const Exchange& exchange);
    void handleFeature(const Exchange& exchange);

private:
    /// A frame that goes out later; with a service type, a request of the server whose
    /// connection header (and counter) is made when it goes out.
    struct Due
    {
        Transport transport;
        std::uint16_t serviceType;
        Bytes bytes;
    };

    void run();
    void serveUdp(Poco::Net::DatagramSocket& socket);
    void serveTcp();
    void dispatch(const Exchange& exchange);
    void log(Direction direction, Transport transport, const Bytes& bytes);
    void sendUnlocked(Transport transport, const Bytes& frame, Poco::Net::DatagramSocket* from = nullptr);
    /// A request of the server on the current channel with its next send counter.
    void sendOwnRequest(Transport transport, std::uint16_t serviceType, const Bytes& payload);
    Poco::Net::DatagramSocket& requestSocket();
    void scheduleUnlocked(Clock::duration delay, Due due);
    void endStream();
    std::uint8_t nextSendCounter();
    /// The scripted acknowledgement of the next data request (a normal one once none is left).
    Ack nextAck();
    std::vector<Bytes> logged(Direction direction, std::uint16_t serviceType) const;

    mutable std::recursive_mutex _mutex;
    mutable std::condition_variable_any _changed;
    Script _script;
    std::map<std::uint16_t, Handler> _handlers;
    std::vector<std::shared_ptr<SimulatedDeviceModel>> _models;
    std::vector<LoggedFrame> _log;
    std::set<std::uint8_t> _channels;
    /// The channels opened over the stream; a server lets them go with it.
    std::set<std::uint8_t> _streamChannels;
    std::uint8_t _nextChannel = 0;
    std::uint8_t _sendCounter = 0;
    std::uint8_t _expectedCounter = 0;
    std::uint8_t _currentChannel = 0;
    std::multimap<Clock::time_point, Due> _due;

    Poco::Net::DatagramSocket _control;
    Poco::Net::DatagramSocket _data;
    Poco::Net::DatagramSocket _spoofer;
    Poco::Net::ServerSocket _listener;
    Poco::Net::StreamSocket _stream;
    bool _streamOpen = false;
    Bytes _streamPending;
    std::optional<Poco::Net::SocketAddress> _udpClient;

    bool _stop = false;
    std::thread _thread;
};

} // namespace tarvo::test
