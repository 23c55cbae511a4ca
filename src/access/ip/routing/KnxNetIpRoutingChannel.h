#pragma once

#include "access/ip/routing/RoutingEcho.h"
#include "connector/QueueConnector.h"

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::access {

/// The transport under the KNXnet/IP routing port: one UDP socket that is a member of one IPv4
/// multicast group on one local interface. It sends KNXnet/IP frames to the group, port 3671, and
/// hands every datagram that arrives from the group up as a KnxNetIpPacket on its received-packet
/// signal (on its notification worker).
///
/// Routing has no acknowledgement: a transmission counts as done when the multicast loopback
/// brings the channel's own datagram back (RoutingEcho), at most EchoTimeoutMilliseconds later;
/// that echo is not handed up. The socket receives on the group address itself, joined on the
/// chosen interface only, with IP_MULTICAST_ALL off: it hears its group on its interface and
/// nothing else (no unicast to port 3671, no other group). A system-setup channel hands up only
/// ROUTING_SYSTEM_BROADCASTs. Every datagram passes frame::knxnetip::checkDatagram before it is
/// handed up; one that fails (cut, padded, another version) is dropped.
///
/// One transmission at a time: its owner serialises the sends (the routing port does).
class KnxNetIpRoutingChannel : public connector::QueueConnector
{
public:
    /// The KNXnet/IP port: bound for receiving, the destination of every datagram. Not a setting.
    static constexpr unsigned short Port = 3671;
    static constexpr long EchoTimeoutMilliseconds = 5000;
    static constexpr std::size_t ReceiveBufferSize = 300;
    static constexpr long PollMilliseconds = 100;

    KnxNetIpRoutingChannel();
    ~KnxNetIpRoutingChannel() override;

    using connector::QueueConnector::open;
    /// Stores the three values and opens: group and interface as dotted IPv4 texts. The failure
    /// of the socket set-up (an address no interface owns, the wildcard address included, a text
    /// that is no IPv4 address) leaves the channel closed, its worker stopped, its socket closed.
    void open(const std::string& multicastAddress, const std::string& interfaceAddress, unsigned int timeToLive);

    /// Set by the owner before the channel opens.
    void setSystemSetupChannel(bool on) { _systemSetup = on; }
    bool isSystemSetupChannel() const { return _systemSetup; }

    const std::string& getMulticastAddress() const { return _multicastAddress; }
    const std::string& getInterfaceAddress() const { return _interfaceAddress; }
    unsigned int getTimeToLive() const { return _timeToLive; }

protected:
    void openImpl() override;
    void closeImpl() override;
    /// Sends the packet's bytes to the group and waits for their echo: LDataConfirmTimeoutException
    /// (4106) without one in time, Poco::RangeException for a packet without bytes.
    void txImpl(std::shared_ptr<connector::Packet> packet) override;
    void rxImpl() override;

private:
    void initializeSocket();
    /// Hands the datagram up unless it is the pending echo, fails the check or is filtered out.
    void onDatagram(const std::uint8_t* data, std::size_t size, const Poco::Net::SocketAddress& sender);

    Poco::Net::MulticastSocket _socket;
    std::string _multicastAddress;
    std::string _interfaceAddress;
    unsigned int _timeToLive = 0;
    bool _systemSetup = false;
    RoutingEcho _echo;
    // Set by the open before the receive worker starts; read by the worker and the senders.
    Poco::Net::IPAddress _interface;
    Poco::Net::SocketAddress _group;
    std::array<std::uint8_t, ReceiveBufferSize> _buffer{};
};

} // namespace tarvo::access
