#pragma once

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::test {

/// A scripted KNXnet/IP router on one interface: it hears a multicast group on port 3671 (bound to
/// the group with address reuse, joined on its interface only) and multicasts datagrams of the
/// test's choosing from a socket of its own, bound to `sourceAddress` (by default the interface
/// address). Its own datagrams never reach its receive calls.
///
/// Port 3671 is the routing port: a test program that uses it runs in a network namespace of its
/// own (TARVO_KNXD_TEST_PROGRAM). On the loopback interface a source address other than 127.0.0.1
/// (127.0.0.2, ...) stands for another host.
class ScriptedRouter
{
public:
    static constexpr unsigned short Port = 3671;

    ScriptedRouter(const std::string& group, const std::string& interfaceAddress,
                   const std::string& sourceAddress = std::string());

    /// One datagram to the group (or to `group` when given), port 3671.
    void send(const std::vector<std::uint8_t>& datagram, const std::string& group = std::string());
    /// The next datagram that arrives within the time (not one of its own), or none.
    std::optional<std::vector<std::uint8_t>> receive(long milliseconds);
    /// Every datagram that arrives until `quiet` milliseconds pass without one.
    std::vector<std::vector<std::uint8_t>> drain(long quiet);
    /// The sender of the last datagram receive() returned.
    const Poco::Net::SocketAddress& lastSender() const { return _lastSender; }

    /// A KNXnet/IP frame: header (length 6, version 0x10, the service type, total length) and body.
    static std::vector<std::uint8_t> frame(std::uint16_t serviceType, const std::vector<std::uint8_t>& body);

private:
    std::string _group;
    Poco::Net::MulticastSocket _listener;
    Poco::Net::MulticastSocket _sender;
    Poco::Net::SocketAddress _lastSender;
};

} // namespace tarvo::test
