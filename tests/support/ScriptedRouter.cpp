/*
 * Plays a multicast router with two sockets: one joined to the group for hearing, one on its own
 * port for sending. The sender's bound address doubles as the mark by which receive() drops the
 * router's own datagrams. drain() repeats receive() until the line is quiet, and frame() builds
 * datagrams that send() can take.
 */
#include "support/ScriptedRouter.h"

#include <Poco/Net/NetworkInterface.h>
#include <Poco/Timespan.h>

#include <netinet/in.h>

#include <chrono>

namespace tarvo::test {

namespace {

// The group field stays zero here; the constructor fills it for the membership, while the choice
// of the outgoing interface does not need it.
ip_mreqn interfaceRequest(const Poco::Net::IPAddress& address)
{
    ip_mreqn request{};
    request.imr_address = *static_cast<const in_addr*>(address.addr());
    request.imr_ifindex = static_cast<int>(Poco::Net::NetworkInterface::forAddress(address).index());
    return request;
}

} // namespace

ScriptedRouter::ScriptedRouter(const std::string& group, const std::string& interfaceAddress,
                               const std::string& sourceAddress)
    : _group(group), _listener(Poco::Net::SocketAddress::IPv4), _sender(Poco::Net::SocketAddress::IPv4)
{
    const Poco::Net::IPAddress address(interfaceAddress);
    _listener.bind(Poco::Net::SocketAddress(group, Port), true, false);
    // Without this, Linux also delivers datagrams for memberships that other sockets on the host
    // hold, such as the same group on another interface.
    _listener.setOption(IPPROTO_IP, IP_MULTICAST_ALL, 0);
    ip_mreqn membership = interfaceRequest(address);
    membership.imr_multiaddr = *static_cast<const in_addr*>(Poco::Net::IPAddress(group).addr());
    _listener.impl()->setRawOption(IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership));

    // Port 0 lets the system pick a free port, which sets this socket's address apart from port
    // 3671.
    _sender.bind(Poco::Net::SocketAddress(sourceAddress.empty() ? interfaceAddress : sourceAddress, 0), false);
    const ip_mreqn outgoing = interfaceRequest(address);
    _sender.impl()->setRawOption(IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof(outgoing));
    // On the loopback interface a datagram comes back in spite of this, hence the sender check in
    // receive().
    _sender.setLoopback(false);
}

void ScriptedRouter::send(const std::vector<std::uint8_t>& datagram, const std::string& group)
{
    _sender.sendTo(datagram.data(), static_cast<int>(datagram.size()),
                   Poco::Net::SocketAddress(group.empty() ? _group : group, Port));
}

std::optional<std::vector<std::uint8_t>> ScriptedRouter::receive(long milliseconds)
{
    // The deadline is fixed once, so skipped datagrams of its own do not lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::vector<std::uint8_t> buffer(2048);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !_listener.poll(Poco::Timespan(left.count()), Poco::Net::Socket::SELECT_READ))
            return std::nullopt;
        Poco::Net::SocketAddress sender;
        const int n = _listener.receiveFrom(buffer.data(), static_cast<int>(buffer.size()), sender);
        if (sender == _sender.address())
            continue;
        _lastSender = sender;
        // An empty datagram returns an empty vector, which differs from nullopt for a timeout.
        buffer.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return buffer;
    }
}

std::vector<std::vector<std::uint8_t>> ScriptedRouter::drain(long quiet)
{
    std::vector<std::vector<std::uint8_t>> datagrams;
    // Each datagram restarts the quiet time; the bound of 1000 ends the loop under steady traffic.
    for (int i = 0; i < 1000; ++i)
    {
        auto datagram = receive(quiet);
        if (!datagram)
            break;
        datagrams.push_back(std::move(*datagram));
    }
    return datagrams;
}

std::vector<std::uint8_t> ScriptedRouter::frame(std::uint16_t serviceType, const std::vector<std::uint8_t>& body)
{
    // The total counts the header: a body of 10 octets gives 16, written as 0x00 0x10. Bodies up
    // to 65529 octets fit the two-octet field.
    const std::size_t total = 6 + body.size();
    std::vector<std::uint8_t> bytes{0x06,
                                    0x10,
                                    static_cast<std::uint8_t>(serviceType >> 8),
                                    static_cast<std::uint8_t>(serviceType & 0xFF),
                                    static_cast<std::uint8_t>(total >> 8),
                                    static_cast<std::uint8_t>(total & 0xFF)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

} // namespace tarvo::test
