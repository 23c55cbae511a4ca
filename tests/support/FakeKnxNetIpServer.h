#pragma once

#include "support/OddFraming.h"
#include "support/SimulatedDeviceModel.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/MulticastSocket.h>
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
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarvo::test {

// The KNXnet/IP service types the fake server and its tests speak of.
inline constexpr std::uint16_t kSearchRequest = 0x0201;
inline constexpr std::uint16_t kSearchResponse = 0x0202;
inline constexpr std::uint16_t kDescriptionRequest = 0x0203;
inline constexpr std::uint16_t kDescriptionResponse = 0x0204;
inline constexpr std::uint16_t kConnectRequest = 0x0205;
inline constexpr std::uint16_t kConnectResponse = 0x0206;
inline constexpr std::uint16_t kConnectionStateRequest = 0x0207;
inline constexpr std::uint16_t kConnectionStateResponse = 0x0208;
inline constexpr std::uint16_t kDisconnectRequest = 0x0209;
inline constexpr std::uint16_t kDisconnectResponse = 0x020A;
inline constexpr std::uint16_t kSearchRequestExtended = 0x020B;
inline constexpr std::uint16_t kSearchResponseExtended = 0x020C;
inline constexpr std::uint16_t kDeviceConfigurationRequest = 0x0310;
inline constexpr std::uint16_t kDeviceConfigurationAck = 0x0311;
inline constexpr std::uint16_t kTunnelingRequest = 0x0420;
inline constexpr std::uint16_t kTunnelingAck = 0x0421;
inline constexpr std::uint16_t kFeatureGet = 0x0422;
inline constexpr std::uint16_t kFeatureResponse = 0x0423;
inline constexpr std::uint16_t kFeatureSet = 0x0424;
inline constexpr std::uint16_t kFeatureInfo = 0x0425;

/// A scripted KNXnet/IP server on 127.0.0.1 for what a real server cannot be made to do: one
/// UDP control socket (with a second data socket and a spoofing socket beside it, a socket on
/// the server's second address 127.0.0.2 and one on a stranger's 127.0.0.3), one TCP
/// listener (on the control socket's port number where that is free) and a discovery socket in the system-setup group 224.0.23.12 on the loopback
/// interface, on ephemeral ports, served by the server's own thread.
///
/// Each service type the server answers has one handler (handleConnect, handleTunneling, ...),
/// registered in a table; setHandler() replaces one or adds a service (routing, say). The knobs
/// of the default handlers are the fields of Script, changed through configure().
///
/// Channels: tunnelling connections (connection type 0x04) and device-management connections
/// (0x03) each have their own channel, counters and client endpoint. Received cEMI telegrams
/// (TUNNELLING_REQUEST and DEVICE_CONFIGURATION_REQUEST) are offered to the SimulatedDeviceModels
/// in the order they were added (a SimulatedPropertyTable answers the M_ telegrams); their answers
/// come back as the server's own requests of the same service on the same channel.
///
/// Discovery: SEARCH_REQUESTs to the discovery socket (discoveryPort()), DESCRIPTION_REQUESTs and
/// SEARCH_REQUEST_EXTENDEDs to the control socket are answered from Script::device to the
/// endpoint the request names (its sender for 0.0.0.0 or port 0), one reply per request unless
/// Script::search, ::description or ::extendedSearch script others (delays, wrong service types,
/// spoofed senders, stray datagrams, other devices, silence). An extended answer carries the
/// device information, the service families and the requested DIBs the device has (secured
/// families, tunnelling information), and the extended device information when set.
///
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
        /// The TCP connection it came on.
        int stream = 0;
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

    struct Family
    {
        std::uint8_t id;
        std::uint8_t version;
    };

    /// A tunnelling-information DIB: the maximal interface APDU length and the slots.
    struct TunnellingInfo
    {
        std::uint16_t maxApduLength = 254;
        /// (individual address, status) per slot.
        std::vector<std::pair<std::uint16_t, std::uint16_t>> slots;
    };

    /// An extended device information DIB.
    struct ExtendedInfo
    {
        std::uint8_t mediumStatus = 0x00;
        std::uint16_t maxLocalApduLength = 254;
        std::uint16_t deviceDescriptorType0 = 0x091A;
    };

    /// What the server says about itself in its discovery answers.
    struct Device
    {
        std::string name = "fake server";
        std::uint8_t medium = 0x02;
        std::uint8_t status = 0x00;
        std::uint16_t individualAddress = 0x11FF;
        std::uint16_t projectInstallationId = 0x0000;
        Bytes serialNumber{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
        Bytes multicastAddress{224, 0, 23, 12};
        Bytes macAddress{0x02, 0x00, 0x5E, 0x00, 0x00, 0x01};
        /// The supported-service-families DIB; core version 1 unless changed.
        std::vector<Family> families{{2, 1}, {3, 1}, {4, 1}};
        /// The secured-service-families DIB of an extended answer, when not empty.
        std::vector<Family> secureFamilies;
        std::optional<TunnellingInfo> tunnelling;
        std::optional<ExtendedInfo> extended;
        /// Octets behind the two mandatory DIBs of search and description answers (a maker DIB).
        Bytes additionalDibs;
    };

    /// One datagram the server sends in answer to a discovery request.
    struct Reply
    {
        std::chrono::milliseconds delay{0};
        /// The header names this service type instead of the answer's own.
        std::optional<std::uint16_t> serviceType;
        /// From the spoofing socket instead of the control endpoint.
        bool fromSpoofer = false;
        /// These octets instead of an answer.
        std::optional<Bytes> stray;
        /// Another device than the script's answers.
        std::optional<Device> device;

        Reply& after(std::chrono::milliseconds value) { delay = value; return *this; }
        Reply& as(std::uint16_t type) { serviceType = type; return *this; }
        Reply& spoofed() { fromSpoofer = true; return *this; }
        Reply& strayOf(Bytes octets) { stray = std::move(octets); return *this; }
        Reply& from(Device value) { device = std::move(value); return *this; }
    };
    using Replies = std::vector<Reply>;

    /// How the server answers one kind of discovery request.
    struct Discovery
    {
        bool answer = true;
        /// The replies to the next requests, one list per request; once used up each request
        /// gets one plain reply.
        std::deque<Replies> scripted;
    };

    struct Script
    {
        // CONNECT_REQUEST
        bool answerConnect = true;
        /// 0x00 or 0x27: a channel in the full answer; any other status refuses the connect
        /// with channel id and status only, as a refusing server answers.
        std::uint8_t connectStatus = 0x00;
        /// More tunnelling connects than channels are refused with 0x24 (E_NO_MORE_CONNECTIONS).
        std::size_t maxChannels = 1;
        /// Likewise for device-management connects.
        std::size_t maxManagementChannels = 1;
        std::uint8_t firstChannelId = 1;
        std::uint16_t tunnelAddress = 0x11FA;
        /// The data endpoint of the connect response is the data socket, not the control socket.
        bool separateDataEndpoint = false;
        /// The data endpoint of the connect response is the route back, 0.0.0.0:0.
        bool routeBackDataEndpoint = false;
        /// What the control socket sends leaves from the server's second address (SecondHost),
        /// as a server with several addresses answers through the one its system picks.
        bool answerFromSecondHost = false;

        // CONNECTIONSTATE_REQUEST
        bool answerConnectionState = true;
        std::uint8_t connectionStateStatus = 0x00;

        // DISCONNECT_REQUEST of the client
        bool answerDisconnect = true;

        // TUNNELLING_REQUEST of the client: one entry per request, normal acks once empty.
        std::deque<Ack> acks;
        // DEVICE_CONFIGURATION_REQUEST of the client, likewise.
        std::deque<Ack> managementAcks;
        /// Answers of the device models that are due at once go out before the ack.
        bool confirmBeforeAck = false;
        /// Over TCP, the frames the server sends at once in answer to the frames of one read of
        /// a stream leave in one write, so that the client reads them together.
        bool oneWritePerRead = false;
        /// When set, every cEMI request of a data channel in sequence comes back to the client
        /// framed in this odd way, before its answers: an L_Data.req as its L_Data.con, any other
        /// message as it is. Over UDP it carries the counter of the server's last request on the
        /// channel, so that a client that takes it takes it as a repetition.
        std::optional<OddFraming::Case> framing;

        // TUNNELLING_FEATURE_GET / _SET, by feature id. A feature without a scripted answer is
        // answered as a tunnelling version 2 server does: 3 bus state (the one octet
        // busConnected), 4 manufacturer code, 6 the channel's tunnel address (a set moves the
        // channel to a slot address no other channel uses, otherwise 0xF8 void data), 7 the
        // tunnelling DIB's maximal APDU length (254 without one), 8 feature information
        // (a set switches it); others answer return code 0.
        std::map<std::uint8_t, Feature> features;
        std::uint8_t busConnected = 0x01;
        std::uint16_t manufacturerCode = 0x00FA;

        // Discovery
        Device device;
        Discovery search;
        Discovery description;
        Discovery extendedSearch;
    };

    /// How the server sends a TUNNELLING_REQUEST of its own.
    struct Request
    {
        std::optional<std::uint8_t> channelId;
        /// Default: the server's own send counter, which then advances.
        std::optional<std::uint8_t> sequenceCounter;
        bool fromSpoofer = false;
        /// From a third host (ThirdHost), neither of the server's addresses.
        bool fromStranger = false;
        /// Octets cut from the end (the header still announces them).
        std::size_t cut = 0;
        /// Octets appended behind the frame (the header does not count them).
        std::size_t pad = 0;
        Transport transport = Transport::Udp;

        Request& channel(std::uint8_t id) { channelId = id; return *this; }
        Request& counter(std::uint8_t value) { sequenceCounter = value; return *this; }
        Request& spoofed() { fromSpoofer = true; return *this; }
        Request& stranger() { fromStranger = true; return *this; }
        Request& cutBy(std::size_t octets) { cut = octets; return *this; }
        Request& paddedBy(std::size_t octets) { pad = octets; return *this; }
        Request& over(Transport value) { transport = value; return *this; }
    };

    FakeKnxNetIpServer();
    ~FakeKnxNetIpServer();
    FakeKnxNetIpServer(const FakeKnxNetIpServer&) = delete;
    FakeKnxNetIpServer& operator=(const FakeKnxNetIpServer&) = delete;

    static const char* const Host;
    /// The server's second address, on the control socket's port number where that is free.
    static const char* const SecondHost;
    /// Another host on the loopback network.
    static const char* const ThirdHost;
    unsigned short udpPort() const;
    unsigned short dataPort() const;
    unsigned short tcpPort() const;
    /// The port of the discovery socket (224.0.23.12 on the loopback interface).
    unsigned short discoveryPort() const;

    /// Runs f on the script under the server's lock.
    void configure(const std::function<void(Script&)>& f);
    void setHandler(std::uint16_t serviceType, Handler handler);
    void addModel(std::shared_ptr<SimulatedDeviceModel> model);

    // The server's own frames

    /// A whole frame to the client (UDP: the last client address; TCP: the last accepted stream).
    void send(Transport transport, const Bytes& frame);
    /// Octets as they are on the TCP stream (several frames, part of one, stray octets).
    void sendStream(const Bytes& octets);
    /// Ends every TCP stream (the clients see end of file).
    void closeStream();
    void sendTunnelingRequest(const Bytes& cemi, const Request& request);
    void sendTunnelingRequest(const Bytes& cemi) { sendTunnelingRequest(cemi, Request()); }
    void sendDisconnectRequest(std::uint8_t channelId, Transport transport = Transport::Udp);
    /// A TUNNELLING_FEATURE_INFO of the feature on the last tunnelling channel (also while
    /// feature information is off: the test decides).
    void sendFeatureInfo(std::uint8_t feature, const Bytes& value);
    /// The same to the last tunnelling client, shaped by the request (channel id, counter, cut, pad).
    void sendFeatureInfo(std::uint8_t feature, const Bytes& value, const Request& request);
    /// The tunnel address of each open tunnelling channel.
    std::map<std::uint8_t, std::uint16_t> tunnelAddresses() const;
    /// Whether the client switched feature information on (feature 8 set to 1).
    bool featureInfoEnabled() const;
    /// An answer back to the exchange's sender (over UDP from the control socket).
    void reply(const Exchange& exchange, const Bytes& frame);

    // What happened

    /// The open channels of both kinds.
    std::set<std::uint8_t> channels() const;
    /// The open channels of one connection type (0x04 tunnelling, 0x03 device management).
    std::set<std::uint8_t> channels(std::uint8_t connectionType) const;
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
    void handleDeviceConfiguration(const Exchange& exchange);
    void handleFeature(const Exchange& exchange);
    void handleSearch(const Exchange& exchange);
    void handleDescription(const Exchange& exchange);
    void handleExtendedSearch(const Exchange& exchange);

private:
    /// One open channel.
    struct Channel
    {
        std::uint8_t connectionType;
        Transport transport;
        /// Over UDP: where the server's own requests of the channel go.
        std::optional<Poco::Net::SocketAddress> client;
        std::uint8_t sendCounter = 0;
        std::uint8_t expectedCounter = 0;
        /// The tunnel's individual address (tunnelling channels).
        std::uint16_t address = 0;
        /// Over TCP: the connection of the channel.
        int stream = 0;
    };
    /// One accepted TCP connection and the octets of its next frame.
    struct Stream
    {
        Poco::Net::StreamSocket socket;
        Bytes pending;
    };
    struct DataService;
    static const DataService TunnelingService;
    static const DataService ManagementService;

    /// A frame that goes out later: with a service type, a request of the server on the
    /// channel whose connection header (and counter) is made when it goes out; otherwise the
    /// octets to the destination (the last client when none).
    struct Due
    {
        Transport transport;
        std::uint16_t serviceType;
        Bytes bytes;
        std::uint8_t channel = 0;
        std::optional<Poco::Net::SocketAddress> to;
        bool fromSpoofer = false;
    };

    void run();
    /// Waits without the lock for a readable socket, the next frame due or kIdlePoll.
    void waitForTraffic(std::unique_lock<std::recursive_mutex>& lock);
    void serveUdp(Poco::Net::DatagramSocket& socket);
    void serveTcp(int stream);
    void dispatch(const Exchange& exchange);
    void log(Direction direction, Transport transport, const Bytes& bytes);
    /// Over TCP on the stream, by default the last one accepted.
    void sendUnlocked(Transport transport, const Bytes& frame, Poco::Net::DatagramSocket* from = nullptr,
                      const std::optional<Poco::Net::SocketAddress>& to = std::nullopt,
                      std::optional<int> stream = std::nullopt);
    /// A request of the server on the channel with the channel's next send counter.
    void sendOwnRequest(std::uint8_t channel, std::uint16_t serviceType, const Bytes& payload);
    /// A data request of the service to the last tunnelling client, shaped by the request.
    void sendShapedRequest(std::uint16_t serviceType, const Bytes& payload, const Request& request);
    Poco::Net::DatagramSocket& requestSocket();
    /// The socket a datagram from `from` leaves through (the second address for the control
    /// socket when the script says so).
    Poco::Net::DatagramSocket& outgoing(Poco::Net::DatagramSocket* from);
    void scheduleUnlocked(Clock::duration delay, Due due);
    /// Closes the stream and ends its channels.
    void endStream(int stream);
    Channel* findChannel(std::uint8_t id);
    std::size_t countChannels(std::uint8_t connectionType) const;
    /// The address a tunnelling connect gets: with slots in the device's tunnelling DIB, the
    /// requested slot address when no channel uses it (any free slot for 0), else none; without
    /// slots the script's tunnelAddress.
    std::optional<std::uint16_t> assignTunnelAddress(std::uint16_t requested) const;
    bool addressInUse(std::uint16_t address, std::uint8_t except) const;
    /// The value a feature without a scripted answer has for the channel; a set changes it.
    std::pair<std::uint8_t, Bytes> defaultFeature(std::uint8_t channel, std::uint8_t featureId, bool set,
                                                  const Bytes& value);
    /// The tunnelling channel's next send counter (0 without one).
    std::uint8_t nextSendCounter();
    /// The scripted acknowledgement of the next data request (a normal one once none is left).
    static Ack nextAck(std::deque<Ack>& acks);
    void handleData(const Exchange& exchange, const DataService& service);
    /// The request's telegram back to the client in the script's odd framing.
    void echoOddly(const DataService& service, const Channel& channel, std::uint8_t channelId, const Bytes& cemi);
    /// The replies of the discovery kind to one request: to its endpoint, now or later.
    void answerDiscovery(const Exchange& exchange, Discovery Script::*kind, std::uint16_t responseType,
                         const std::function<Bytes(const Device&)>& body);
    std::vector<Bytes> logged(Direction direction, std::uint16_t serviceType) const;

    mutable std::recursive_mutex _mutex;
    mutable std::condition_variable_any _changed;
    Script _script;
    std::map<std::uint16_t, Handler> _handlers;
    std::vector<std::shared_ptr<SimulatedDeviceModel>> _models;
    std::vector<LoggedFrame> _log;
    std::map<std::uint8_t, Channel> _channels;
    std::uint8_t _nextChannel = 0;
    /// The last tunnelling channel: the default of sendTunnelingRequest.
    std::uint8_t _currentChannel = 0;
    std::multimap<Clock::time_point, Due> _due;

    Poco::Net::DatagramSocket _control;
    Poco::Net::DatagramSocket _data;
    Poco::Net::DatagramSocket _spoofer;
    Poco::Net::DatagramSocket _second;
    Poco::Net::DatagramSocket _stranger;
    Poco::Net::MulticastSocket _discovery;
    Poco::Net::ServerSocket _listener;
    /// The TCP connections by the number they were accepted with; the last one takes the
    /// server's frames that name no channel.
    std::map<int, Stream> _streams;
    int _lastStream = 0;
    int _nextStream = 1;
    bool _featureInfo = false;
    std::optional<Poco::Net::SocketAddress> _udpClient;
    /// While a read of a stream is answered with oneWritePerRead: the octets due for each stream.
    std::optional<std::map<int, Bytes>> _writes;

    bool _stop = false;
    std::thread _thread;
};

} // namespace tarvo::test
