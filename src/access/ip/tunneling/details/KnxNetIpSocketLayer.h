#pragma once

#include "access/ip/tunneling/details/KnxNetIpLayer.h"
#include "access/ip/tunneling/details/WakeablePoll.h"

#include <Poco/Logger.h>
#include <Poco/Mutex.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {

/// The bottom layer of a KNXnet/IP connector: the one socket to the server. It writes whole
/// frames, polls for the connector's receive worker and wraps every frame it sends or
/// receives in a KnxNetIpPacket for the connector's signals and trace. UDP and TCP supply
/// the socket operations (the *Impl hooks).
///
/// Locks: a transmit, a receive and a socket mutex; open() and close() take all three in
/// that order, so they wait for a running poll and a running send.
class KnxNetIpSocketLayer : public KnxNetIpLayer
{
public:
    /// The most octets one read takes (and the longest datagram kept whole).
    static constexpr std::size_t ReceiveBufferSize = 300;
    /// How long one receive polls the socket, unless set otherwise.
    static constexpr long PollMilliseconds = 100;

    KnxNetIpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                        const std::string& remoteHost, unsigned short remotePort);
    ~KnxNetIpSocketLayer() override;

    void open();
    void close() override;
    void onTerminate() override;

    /// Called before open().
    void setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions) { _acceptedVersions = versions; }
    const std::vector<std::uint8_t>& getAcceptedProtocolVersions() const { return _acceptedVersions; }
    /// Called before open(); a non-empty text becomes the protocol of every packet made here.
    void setTransportPacketProtocol(const std::string& protocol) { _packetProtocol = protocol; }
    /// Called before open(): how long one receive polls. Octets that arrive end the poll at
    /// once; the time only bounds how soon a poll without traffic returns.
    void setPollMilliseconds(long milliseconds) { _pollMilliseconds = milliseconds; }
    long getPollMilliseconds() const { return _pollMilliseconds; }
    /// Ends the running receive's poll (or the next one) at once, without octets; any thread.
    /// A worker that is asked to stop calls no more receive after that.
    void wakeReceive() { _poll.wake(); }

    /// Appends every complete frame that arrived; true when octets from the server arrived.
    /// A closed layer waits one poll time and reports nothing.
    bool receive(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets);

    /// routeRx, then routeUpperLayer.
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) override;
    void sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame) override;

    /// The socket's local port (UDP: chosen at bind; TCP: of the connection), read under the
    /// socket mutex.
    virtual unsigned short getOurPortNumber() const = 0;

    const std::string& getLocalInterfaceAddress() const { return _localInterfaceAddress; }
    const std::string& getRemoteHost() const { return _remoteHost; }
    unsigned short getRemotePort() const { return _remotePort; }

protected:
    /// Opens the socket anew (closing an open one first).
    virtual void openImpl() = 0;
    /// Closes the socket; also on one that is closed already.
    virtual void closeImpl() = 0;
    virtual void sendImpl(const std::vector<std::uint8_t>& frame) = 0;
    virtual bool receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets) = 0;

    /// A packet of the octets, with the transport packet protocol when one is set.
    std::shared_ptr<KnxNetIpPacket> makePacket(const std::uint8_t* data, std::size_t size) const;
    /// Polls the socket for reading for the poll time; false when the time ran out or
    /// wakeReceive() ended the poll.
    bool pollReadable(int fd) { return _poll.readable(fd, _pollMilliseconds); }
    /// "KNXNet/IP rx: {}" at information priority for one datagram, built only when debug
    /// records pass: masked as the connector takes it (HexDump::datagram, the accepted versions).
    void traceReceived(const std::uint8_t* data, std::size_t size) const;
    /// closeImpl() for a subclass destructor: any error of that close is ignored.
    void closeQuietly() noexcept;

    /// The mutex that open() and close() take last; getOurPortNumber() reads under it.
    Poco::FastMutex& getSocketMutex() const { return _socketMutex; }

    static Poco::Logger& logger();

private:
    std::string _localInterfaceAddress;
    std::string _remoteHost;
    unsigned short _remotePort;
    std::vector<std::uint8_t> _acceptedVersions{0x10};
    std::string _packetProtocol;
    Poco::FastMutex _transmitMutex;
    Poco::FastMutex _receiveMutex;
    mutable Poco::FastMutex _socketMutex;
    bool _open = false; // under all three mutexes to change, the receive mutex to read
    long _pollMilliseconds = PollMilliseconds;
    WakeablePoll _poll;
};

} // namespace tarvo::access
