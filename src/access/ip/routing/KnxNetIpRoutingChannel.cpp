/*
 * Runs one multicast socket for sending and receiving. An open builds the socket and then starts
 * the receive worker, whose passes through rxImpl poll, read and hand each datagram to onDatagram.
 * A sender registers its bytes with the echo object, sends, and blocks until onDatagram sees those
 * bytes come back, so a transmission can only succeed while the receive worker runs. The socket,
 * group and interface address are replaced only while that worker is stopped.
 */
#include "access/ip/routing/KnxNetIpRoutingChannel.h"

#include "access/core/AccessPortException.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "connector/Packet.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "utility/HexDump.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

#include <netinet/in.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

// Service type compared with octets 2 and 3 of the frame header; it is the one type a system-setup
// channel lets through.
constexpr std::uint16_t kRoutingSystemBroadcast = 0x0533;

/// The interface as the kernel's multicast options name it: its index and our address on it.
ip_mreqn interfaceRequest(const Poco::Net::NetworkInterface& networkInterface, const Poco::Net::IPAddress& address)
{
    // Zero-initialised, so the group field stays empty for the outgoing-interface option; only the
    // membership request fills it in.
    ip_mreqn request{};
    request.imr_address = *static_cast<const in_addr*>(address.addr());
    request.imr_ifindex = static_cast<int>(networkInterface.index());
    return request;
}

} // namespace

KnxNetIpRoutingChannel::KnxNetIpRoutingChannel()
{
    // A pass without traffic waits in the socket poll, so the receive loop never spins; a yield
    // after every pass would only hold back the next datagram.
    getRxCallbackThread().setYield(false);
}

KnxNetIpRoutingChannel::~KnxNetIpRoutingChannel()
{
    // close() can throw and an exception must not leave a destructor. The workers are stopped even
    // then, while the socket, echo and buffer that rxImpl uses still exist.
    try
    {
        close();
    }
    catch (...)
    {
    }
    stopWorkers();
}

void KnxNetIpRoutingChannel::open(const std::string& multicastAddress, const std::string& interfaceAddress,
                                  unsigned int timeToLive)
{
    _multicastAddress = multicastAddress;
    _interfaceAddress = interfaceAddress;
    _timeToLive = timeToLive;
    open();
}

void KnxNetIpRoutingChannel::initializeSocket()
{
    // Closing first lets a reopen start from a fresh socket, without the earlier binding or
    // membership. The texts are parsed and the interface looked up before a new socket is made, so
    // a bad address throws early.
    _socket.close();
    const Poco::Net::IPAddress address(_interfaceAddress);
    const Poco::Net::IPAddress group(_multicastAddress);
    const Poco::Net::NetworkInterface networkInterface = Poco::Net::NetworkInterface::forAddress(address);

    _socket = Poco::Net::MulticastSocket(Poco::Net::SocketAddress::IPv4);
    // Bound to the group itself: a KNXnet/IP server on this host keeps its unicast requests.
    // Address reuse only: a reuse-port group would hand each datagram to one of its sockets,
    // whatever interface it came in on.
    _socket.bind(Poco::Net::SocketAddress(group, Port), true, false);
    // Only the groups joined here, each on the interface it was joined on.
    _socket.setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
    const ip_mreqn outgoing = interfaceRequest(networkInterface, address);
    _socket.impl()->setRawOption(IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof(outgoing));
    // Every transmission waits for the echo that the loopback brings.
    _socket.setLoopback(true);
    // Same index and address as for sending, so datagrams leave and arrive on one interface, and
    // the loopback copy reaches this membership.
    ip_mreqn membership = interfaceRequest(networkInterface, address);
    membership.imr_multiaddr = *static_cast<const in_addr*>(group.addr());
    _socket.impl()->setRawOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));
    _socket.setTimeToLive(_timeToLive);

    // Stored last, for the worker and senders: _interface is the sender address by which an echo
    // is recognised, _group the destination of every send.
    _interface = address;
    _group = Poco::Net::SocketAddress(group, Port);
}

void KnxNetIpRoutingChannel::openImpl()
{
    // A worker from an earlier open must be gone before the socket it polls is replaced. The same
    // order, worker first and socket second, holds in the failure path and in closeImpl.
    stopRxThread();
    try
    {
        initializeSocket();
        startRxThread(0);
    }
    catch (...)
    {
        stopRxThread();
        _socket.close();
        throw;
    }
}

void KnxNetIpRoutingChannel::closeImpl()
{
    stopRxThread();
    _socket.close();
    QueueConnector::closeImpl();
}

void KnxNetIpRoutingChannel::txImpl(std::shared_ptr<connector::Packet> packet)
{
    const std::vector<std::uint8_t> datagram = packet ? packet->getBuffer() : std::vector<std::uint8_t>();
    if (datagram.empty())
        throw Poco::RangeException("Empty KNXnet/IP frame");
    // Registered before the send, because the loopback copy can reach the receive worker before
    // sendTo returns; an echo not yet expected would be handed up as foreign traffic and the wait
    // would time out.
    _echo.expect(datagram);
    _socket.sendTo(datagram.data(), static_cast<int>(datagram.size()), _group);
    // After a timeout the echo stays pending: a late copy is still swallowed by take() rather than
    // handed up, until the next expect() replaces the bytes.
    if (_echo.wait(EchoTimeoutMilliseconds))
        return;
    poco_error(logger(), fmt::format("failed tx: {}", utility::HexDump::datagram(datagram.data(), datagram.size(),
                                                                                 utility::KnxNetIpFraming::Versions::versionOne())));
    throw LDataConfirmTimeoutException();
}

void KnxNetIpRoutingChannel::rxImpl()
{
    try
    {
        // Poco::Timespan counts microseconds: 100 ms * 1000 = 100000. This also bounds how long an
        // idle pass holds up a stop of the worker.
        if (!_socket.poll(Poco::Timespan(PollMilliseconds * 1000), Poco::Net::Socket::SELECT_READ))
            return;
        Poco::Net::SocketAddress sender;
        // A datagram longer than the 300-octet buffer arrives cut to 300 and then fails the length
        // check in onDatagram.
        const int received = _socket.receiveFrom(_buffer.data(), static_cast<int>(_buffer.size()), sender);
        if (received > 0)
            onDatagram(_buffer.data(), static_cast<std::size_t>(received), sender);
    }
    catch (const Poco::TimeoutException&)
    {
    }
    catch (const Poco::Exception& e)
    {
        if (logger().information())
            logger().information(fmt::format("Error in rxImpl, {}", e.displayText()));
        throw;
    }
}

void KnxNetIpRoutingChannel::onDatagram(const std::uint8_t* data, std::size_t size,
                                        const Poco::Net::SocketAddress& sender)
{
    // Tested first, so an own datagram ends the sender's wait even on a system-setup channel,
    // whose filter below might drop it.
    if (_echo.take(data, size, sender.host(), _interface))
        return;
    const frame::knxnetip::DatagramCheck check = frame::knxnetip::checkDatagram(data, size);
    if (check != frame::knxnetip::DatagramCheck::Valid)
    {
        if (logger().debug())
            logger().debug(fmt::format("Dropped a datagram from {} ({}): {}", sender.toString(),
                                       frame::knxnetip::toString(check),
                                       utility::HexDump::datagram(data, size, utility::KnxNetIpFraming::Versions::versionOne())));
        return;
    }
    // Big-endian service type, read only after the check has accepted the header: octets 0x05 and
    // 0x33 give (0x05 << 8) | 0x33 = 0x0533.
    const auto serviceType = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    if (_systemSetup && serviceType != kRoutingSystemBroadcast)
        return;
    if (logger().debug())
        logger().information(fmt::format(
            "KNXNet/IP rx: {}", utility::HexDump::datagram(data, size, utility::KnxNetIpFraming::Versions::versionOne())));
    // The packet copies the octets, since the next pass overwrites the receive buffer.
    routeRx(std::make_shared<KnxNetIpPacket>(data, size));
}

} // namespace tarvo::access
