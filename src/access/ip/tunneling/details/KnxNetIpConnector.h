#pragma once

#include "access/ip/tunneling/details/KnxNetIpStatus.h"
#include "connector/QueueConnector.h"
#include "knx/CodeDescriptions.h"
#include "utility/ScopedSemaphore.h"

#include <Poco/Clock.h>
#include <Poco/Semaphore.h>
#include <Poco/Timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::knx {
class AbstractFormatter;
class DataRequestBody;
class Hpai;
} // namespace tarvo::knx

namespace tarvo::access {

class KnxNetIpPacket;
class KnxNetIpSocketLayer;
class KnxNetIpTransportLayer;

/// One KNXnet/IP connection from this client to a server, the base of the tunnelling and
/// device-management connections. Opening builds a chain of a socket layer and a transport
/// layer (UDP or TCP) and connects logically (CONNECT_REQUEST); the connector keeps the
/// channel alive (CONNECTIONSTATE_REQUEST on a timer), sends telegrams as data requests,
/// dispatches every received frame by its service type, and ends the channel in both
/// directions (DISCONNECT_REQUEST). An open connector that lost its channel connects again
/// before its next transmission.
///
/// Threads: callers (open, close, send); the receive worker "QueueConnector Rx" (dispatch,
/// acknowledgements); the keep-alive timer on the shared pool. The control semaphore
/// serialises every exchange that waits for an answer (connect, connection state,
/// disconnect, each data transmission); the receive worker never takes it. A transmission or
/// connection state that fails ends the channel before it releases the semaphore: the
/// exchange waiting behind it runs none on that channel (a transmission fails at once), and
/// the failed one disconnects.
///
/// Events: 0 error, 1 opening, 2 opened, 3 closing, 4 closed, 5 connection terminated,
/// 6 bus connected, 7 bus disconnected.
///
/// Sources: KnxNetIpConnector.cpp (settings, the layer chain, opening and closing),
/// KnxNetIpConnectorControl.cpp (connect, connection-state and disconnect exchanges),
/// KnxNetIpConnectorKeepAlive.cpp (the keep-alive timer), KnxNetIpConnectorTransfer.cpp
/// (transmitting, receiving, dispatching, data requests and acknowledgements).
class KnxNetIpConnector : public connector::QueueConnector
{
public:
    enum KnxNetIpEvent : unsigned long
    {
        EventConnectionTerminated = 5,
        EventBusConnected = 6,
        EventBusDisconnected = 7
    };

    static constexpr std::uint8_t HostProtocolUdp = 1;
    static constexpr std::uint8_t HostProtocolTcp = 2;
    static constexpr unsigned short DefaultPort = 3671;

    /// The protocol times in milliseconds. The defaults are those of the protocol; tests
    /// shorten them. Set before open().
    struct Timeouts
    {
        long connect = 3000;
        long disconnect = 3000;
        long connectionState = 6000;
        long dataAck = 3000;
        long featureResponse = 3000;
        /// Period of the keep-alive timer.
        long keepAliveTick = 2500;
        /// A connection state is due this long after the last successful one.
        long keepAliveInterval = 60000;
        /// Over UDP also when nothing was received for this long.
        long idleReceive = 2500;
        /// The receive worker's pause after a connect response.
        long connectResponsePause = 50;
        /// How long one receive polls the socket; octets end the poll at once.
        long receivePoll = 100;
        /// Period of the idle check that releases a device-management channel.
        long autoDisconnect = 5000;
    };

    KnxNetIpConnector();
    /// Stops the keep-alive timer and the workers; does not disconnect (subclasses close first).
    ~KnxNetIpConnector() override;

    // Settings

    void setSettings(const std::string& ourIpAddress, const std::string& remoteIpAddress, unsigned short port,
                     knx::HostProtocol hostProtocol, bool natMode);
    void open(const std::string& ourIpAddress, const std::string& remoteIpAddress, unsigned short port,
              knx::HostProtocol hostProtocol, bool natMode);
    /// Connector::open, then connectLogicalIfDisconnected(): on an open connector that lost
    /// its channel this connects again. Returns once the events of both are delivered.
    void open() override;
    std::string getDescription() const override;

    void setCoreVersion(std::uint8_t version) { _coreVersion.store(version); }
    std::uint8_t getCoreVersion() const { return _coreVersion.load(); }
    void setUserId(std::uint8_t id) { _userId = id; }
    void setPasswordHash(const std::vector<std::uint8_t>& hash) { _passwordHash = hash; }
    void setAuthenticationCode(const std::vector<std::uint8_t>& code) { _authenticationCode = code; }
    void setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions) { _acceptedVersions = versions; }
    const std::vector<std::uint8_t>& getAcceptedProtocolVersions() const { return _acceptedVersions; }
    void setTransportPacketProtocol(const std::string& protocol) { _transportPacketProtocol = protocol; }
    /// Always fails: "Security is not supported" (0x1000).
    void enableSecure(bool secure);
    void setTimeouts(const Timeouts& timeouts) { _timeouts = timeouts; }
    const Timeouts& getTimeouts() const { return _timeouts; }

    // Queries

    bool isLogicalConnected() const { return _connected.load(); }
    /// Whether a connect waits for its CONNECT_RESPONSE.
    bool isConnectPending() const { return _connectPending.load(); }
    std::uint8_t getChannelId() const { return _channelId.load(); }
    std::vector<std::uint8_t> getCrd() const;
    void setCrd(const std::vector<std::uint8_t>& crd);
    /// The transport layer's; 0 without one.
    std::uint8_t getSendSequenceCounter() const;
    std::uint8_t getReceiveSequenceCounter() const { return _receiveSequenceCounter.load(); }
    const std::string& getOurIpAddress() const { return _ourIpAddress; }
    /// The socket layer's local port; requires an open connector.
    unsigned short getOurPortNumber() const;
    knx::HostProtocol getHostProtocol() const { return _hostProtocol; }
    bool isTcp() const { return static_cast<std::uint8_t>(_hostProtocol) == HostProtocolTcp; }

    // Connection control

    virtual void connectLogical();
    virtual void disconnectLogical();
    /// When not connected: event 1, connectLogical(), event 2.
    void connectLogicalIfDisconnected();
    /// Event 3, disconnectLogical() with its failure swallowed, events 5 and 4; true when
    /// the disconnection did not fail.
    bool tryDisconnectLogical();
    void startKeepAliveTimer();
    /// Stops the timer after any running tick, without waiting for it.
    void stopKeepAliveTimer();
    void onKeepAliveTimer(Poco::Timer& timer);
    void doKeepAlive();
    void sendKnxBusStateSignal(std::uint8_t status);
    /// The socket layer ended under the transport layer: the channel is lost (events 5, 4).
    void onChannelTerminated();

    void processConnect(knx::AbstractFormatter& response);
    /// The connection-state exchange; false, without one, when an exchange before it failed
    /// and so ended the channel.
    bool processConnectionstate(knx::AbstractFormatter& response);
    void processDisconnect(knx::AbstractFormatter& response);
    void buildConnectionstateRequest(std::vector<std::uint8_t>& bytes) const;
    void buildDisconnectRequest(std::vector<std::uint8_t>& bytes) const;
    void addOurHpai(knx::Hpai& hpai) const;

    // Received frames (receive worker)

    /// The test the dispatch runs on every received datagram before it reads more: one
    /// well-formed frame (a cut or padded datagram fails) of an accepted protocol version, by
    /// the rule the TCP socket layer cuts frames with (utility::KnxNetIpFraming::isDatagram).
    bool isAcceptedDatagram(const std::vector<std::uint8_t>& bytes) const;
    /// Whether a received frame that names this channel id belongs to this connection.
    bool isOwnChannel(std::uint8_t channelId) const { return channelId == _channelId.load(); }
    /// Dispatches one received frame by its service type; handlers' failures are logged. A
    /// frame hidden in dumps (a TCP frame cut out of step, Packet::isHiddenInDumps) is
    /// dispatched as any other, but what the dispatch and its handler log of its octets is
    /// hidden, and so is the telegram handed on from it.
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet);
    /// The waiting connect's answer; a channel that a response grants while no connect waits
    /// (the late answer to a connect that gave up) is given back at once.
    void onRcvdConnectResponse(const std::vector<std::uint8_t>& bytes);
    void onRcvdDisconnectRequest(const std::vector<std::uint8_t>& bytes);
    void onRcvdDisconnectRequest(std::uint8_t channelId);
    void sendDisconnectResponse(std::uint8_t channelId, std::uint8_t status);
    /// Channel check, sequence rules, acknowledgement and delivery of one data request.
    void onRcvdDataRequest(std::vector<std::uint8_t> telegram, std::uint8_t channelId, std::uint8_t sequenceCounter);
    void sendDataAck(std::uint8_t sequenceCounter);

protected:
    /// What a received sequence counter leads to over UDP.
    struct SequenceRule
    {
        bool acknowledge;
        bool deliver;
        bool advance;
        /// Warning with the received counter, or null.
        const char* warning;
    };
    /// The rule for a received counter against the expected one; logs its warning.
    const SequenceRule& receiveSequenceRule(std::uint8_t sequenceCounter) const;
    /// Adds 1 to the expected receive counter (mod 256).
    void advanceReceiveSequenceCounter();
    /// Reads the bytes with the data request frame whose body is `body` and hands its telegram,
    /// channel id and sequence counter to onRcvdDataRequest; false, handing on nothing, when the
    /// frame is not valid.
    bool deliverDataRequest(knx::AbstractFormatter& frame, knx::DataRequestBody& body,
                            const std::vector<std::uint8_t>& bytes);
    /// A received frame's octets as a warning of its handler shows them: hidden whole while the
    /// frame being dispatched is hidden in dumps, masked as a datagram taken whole otherwise.
    std::string receivedDump(const std::vector<std::uint8_t>& bytes) const;

    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void rxImpl() override;
    /// Ends the socket layer's poll, so that stopping the receive worker does not wait for it
    /// (the receive interrupt of the queue connector).
    void interruptRxImpl();
    void openImpl() override;
    void closeImpl() override;

    virtual void buildConnectRequest(std::vector<std::uint8_t>& bytes) = 0;
    virtual void buildDataRequest(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& telegram,
                                  std::uint8_t channelId, std::uint8_t sequenceCounter) = 0;
    virtual void buildDataAck(std::vector<std::uint8_t>& bytes, std::uint8_t channelId,
                              std::uint8_t sequenceCounter) = 0;
    virtual void onRcvdTunnelingRequest(const std::vector<std::uint8_t>& bytes);
    virtual void onRcvdTunnelingFeature(const std::vector<std::uint8_t>& bytes);
    virtual void onRcvdDeviceConfigurationRequest(const std::vector<std::uint8_t>& bytes);
    virtual void onRcvdVexoRequest(const std::vector<std::uint8_t>& bytes);

    std::shared_ptr<KnxNetIpSocketLayer> getSocketLayer() const;
    std::shared_ptr<KnxNetIpTransportLayer> getTransportLayer() const;
    /// The transport layer; Poco::IllegalStateException without one.
    std::shared_ptr<KnxNetIpTransportLayer> requireTransportLayer() const;
    Poco::Semaphore& getControlSemaphore() { return _controlSemaphore; }

private:
    /// Test-only access to the channel state and the layer chain, for driving the receive path
    /// without a server (fuzz/tunneling_receive.cpp); the library never uses it.
    friend class KnxNetIpConnectorProbe;

    /// Stops the timer (waiting for a running tick) and the receive worker and drops both layers.
    void releaseLayers();
    /// Stops the receive worker and closes the socket layer.
    void endChannel();
    /// A connection-state or disconnect request: header version, the channel, our HPAI.
    template <class Frame>
    void buildChannelRequest(std::vector<std::uint8_t>& bytes, std::uint8_t channelId) const;
    /// Sends a DISCONNECT_REQUEST for a channel that the server granted to no waiting connect,
    /// without waiting for its answer (receive worker).
    void giveChannelBack(std::uint8_t channelId);
    /// Runs one exchange on the channel (a transmission or a connection state) while holding
    /// the control semaphore. One that fails ends the channel before the semaphore is
    /// released; on an ended channel no exchange runs until the next connect (false).
    template <class Exchange>
    bool exchangeOnChannel(Exchange exchange);
    static Poco::Clock::ClockVal now();
    /// The logger "tarvo.access.KnxNetIpConnector" of every part of the connector.
    static Poco::Logger& connectorLogger();

    Poco::Semaphore _controlSemaphore{1, 1};
    mutable std::mutex _layerMutex;
    std::shared_ptr<KnxNetIpSocketLayer> _socketLayer;
    std::shared_ptr<KnxNetIpTransportLayer> _transportLayer;
    Poco::Timer _keepAliveTimer;
    std::mutex _connectMutex;

    std::string _ourIpAddress;
    std::string _remoteIpAddress;
    unsigned short _port = DefaultPort;
    knx::HostProtocol _hostProtocol{HostProtocolUdp};
    bool _natMode = false;
    Timeouts _timeouts;

    std::atomic<bool> _connected{false};
    std::atomic<bool> _connectPending{false};
    /// Over UDP: the last connect got no answer, and its socket and receive worker stand for the
    /// next connect, which sends from them (connectLogical).
    std::atomic<bool> _unansweredConnect{false};
    /// Set while a transmission or a connection state holds the control semaphore and left set
    /// when it failed, until the next connect.
    std::atomic<bool> _channelEnded{false};
    std::atomic<std::uint8_t> _channelId{0};
    std::uint8_t _headerProtocolVersion = 0x10;
    mutable std::mutex _crdMutex;
    std::vector<std::uint8_t> _crd;
    std::atomic<std::uint8_t> _receiveSequenceCounter{0};
    std::atomic<Poco::Clock::ClockVal> _lastReceive;
    std::atomic<Poco::Clock::ClockVal> _lastKeepAlive;

    std::uint8_t _userId = 0;
    std::vector<std::uint8_t> _passwordHash;
    std::vector<std::uint8_t> _authenticationCode;
    std::atomic<std::uint8_t> _coreVersion{0};
    std::vector<std::uint8_t> _acceptedVersions{0x10};
    std::string _transportPacketProtocol;
    /// Set while the receive worker dispatches a frame hidden in dumps.
    std::atomic<bool> _dispatchingHidden{false};
};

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

} // namespace tarvo::access
