/*
 * Speaks just enough KNXnet/IP tunnelling over UDP or TCP to open one channel, send cEMI frames
 * and wait for a confirmation after each. The calls have an order: connect() stores the channel
 * and the data endpoint, exchange() uses both and advances the sequence counter, and disconnect()
 * names the channel again. They block in receiveUntil(), which drops frames of other service types
 * and, over UDP, acknowledges incoming tunnelling requests on the way. A timeout, a closed
 * connection or a refused connect ends in std::runtime_error.
 */
#include "support/MinimalTunnelClient.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarvo::bench {

namespace {

constexpr std::uint16_t ConnectRequest = 0x0205;
constexpr std::uint16_t ConnectResponse = 0x0206;
constexpr std::uint16_t DisconnectRequest = 0x0209;
constexpr std::uint16_t DisconnectResponse = 0x020A;
constexpr std::uint16_t TunnelingRequest = 0x0420;
constexpr std::uint16_t TunnelingAck = 0x0421;
constexpr std::uint8_t LDataCon = 0x2E;
// Limits one wait for data, not a whole exchange: each arrival that leads to another wait starts
// the time afresh.
constexpr int WaitMilliseconds = 3000;

// Needs at least four octets; receive() returns no frame shorter than six.
std::uint16_t serviceTypeOf(const std::vector<std::uint8_t>& frame)
{
    return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
}

/// `tail` behind `octets` (resized and copied: a range insert behind a few constant octets trips
/// GCC 12's array-bounds check at -O3).
void append(std::vector<std::uint8_t>& octets, const std::vector<std::uint8_t>& tail)
{
    const std::size_t size = octets.size();
    octets.resize(size + tail.size());
    std::copy(tail.begin(), tail.end(), octets.begin() + static_cast<std::ptrdiff_t>(size));
}

/// Header and body; the total length filled in.
std::vector<std::uint8_t> frameOf(std::uint16_t serviceType, const std::vector<std::uint8_t>& body)
{
    // The header counts itself: the 20-octet body built in connect() gives 26, written as 0x00
    // 0x1A.
    const std::size_t total = 6 + body.size();
    std::vector<std::uint8_t> frame{0x06,
                                    0x10,
                                    static_cast<std::uint8_t>(serviceType >> 8),
                                    static_cast<std::uint8_t>(serviceType),
                                    static_cast<std::uint8_t>(total >> 8),
                                    static_cast<std::uint8_t>(total)};
    append(frame, body);
    return frame;
}

// Reads errno, so call it before another system call can overwrite it.
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

sockaddr_in endpoint(const std::string& host, unsigned short port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + host);
    return address;
}

} // namespace

MinimalTunnelClient::MinimalTunnelClient(Transport transport, const std::string& server, unsigned short port,
                                         const std::string& local)
    : _transport(transport)
    , _socket(::socket(AF_INET, transport == Transport::Udp ? SOCK_DGRAM : SOCK_STREAM, 0))
    , _control(endpoint(server, port))
    , _data(_control)
{
    if (_socket < 0)
        fail("socket");
    // Port 0 lets the system pick a free port, which hpai() reads back for UDP.
    const sockaddr_in ours = endpoint(local, 0);
    if (::bind(_socket, reinterpret_cast<const sockaddr*>(&ours), sizeof ours) != 0)
        fail("bind");
    if (transport == Transport::Tcp)
    {
        // Without Nagle's algorithm a small frame goes out at once instead of waiting for earlier
        // data to be acknowledged.
        const int on = 1;
        ::setsockopt(_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(_socket, reinterpret_cast<const sockaddr*>(&_control), sizeof _control) != 0)
            fail("connect");
    }
}

MinimalTunnelClient::~MinimalTunnelClient()
{
    ::close(_socket);
}

std::vector<std::uint8_t> MinimalTunnelClient::hpai() const
{
    // Over TCP the address stays zero, as answers return on the same connection.
    if (_transport == Transport::Tcp)
        return {0x08, 0x02, 0, 0, 0, 0, 0, 0};
    sockaddr_in ours{};
    socklen_t length = sizeof ours;
    ::getsockname(_socket, reinterpret_cast<sockaddr*>(&ours), &length);
    // sockaddr_in already holds address and port in network byte order, so their octets go into
    // the frame as they lie in memory.
    const auto* address = reinterpret_cast<const std::uint8_t*>(&ours.sin_addr.s_addr);
    const auto* port = reinterpret_cast<const std::uint8_t*>(&ours.sin_port);
    return {0x08, 0x01, address[0], address[1], address[2], address[3], port[0], port[1]};
}

void MinimalTunnelClient::connect()
{
    std::vector<std::uint8_t> body = hpai();
    // The same endpoint serves for control and for data, so one socket receives both.
    append(body, hpai());
    append(body, {0x04, 0x04, 0x02, 0x00});
    send(frameOf(ConnectRequest, body), _control);
    const std::vector<std::uint8_t> response = receiveUntil(ConnectResponse);
    // Sixteen octets reach to the end of the port at offsets 14 and 15, which keeps the copies
    // below inside the frame. Octet 7 is the status, zero for success.
    if (response.size() < 16 || response[7] != 0x00)
        throw std::runtime_error("connect refused");
    _channel = response[6];
    _sequence = 0;
    // The data endpoint the server names; 0.0.0.0 or port 0 means its control endpoint.
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    // No byte swap is needed: frame and sockaddr_in both use network order.
    std::memcpy(&address, &response[10], 4);
    std::memcpy(&port, &response[14], 2);
    if (address != 0 && port != 0)
    {
        _data.sin_addr.s_addr = address;
        _data.sin_port = port;
    }
}

// Returns at the first confirmation and does not compare its content with cemi, so exchanges must
// run one after another.
void MinimalTunnelClient::exchange(const std::vector<std::uint8_t>& cemi)
{
    std::vector<std::uint8_t> body{0x04, _channel, _sequence, 0x00};
    append(body, cemi);
    send(frameOf(TunnelingRequest, body), _data);
    if (_transport == Transport::Udp)
    {
        for (;;)
        {
            // An ack for another channel or sequence number is passed over. Nothing is sent again;
            // if no matching ack comes, the wait ends in the exception from receive().
            const std::vector<std::uint8_t> ack = receiveUntil(TunnelingAck);
            if (ack.size() >= 10 && ack[7] == _channel && ack[8] == _sequence)
                break;
        }
    }
    // Eight bits wide, so 255 is followed by 0.
    ++_sequence;
    for (;;)
    {
        const std::vector<std::uint8_t> request = receiveUntil(TunnelingRequest);
        // Six header octets and four of connection header put the cEMI message code at offset 10.
        // Other messages, such as indications, are skipped.
        if (request.size() > 10 && request[10] == LDataCon)
            return;
    }
}

void MinimalTunnelClient::disconnect()
{
    std::vector<std::uint8_t> body{_channel, 0x00};
    append(body, hpai());
    send(frameOf(DisconnectRequest, body), _control);
    receiveUntil(DisconnectResponse);
}

std::vector<std::uint8_t> MinimalTunnelClient::receiveUntil(std::uint16_t serviceType)
{
    for (;;)
    {
        std::vector<std::uint8_t> frame = receive();
        // Done before the type check, so that a request the caller is not waiting for is answered
        // too; a UDP server repeats a request that stays unacknowledged.
        if (_transport == Transport::Udp && serviceTypeOf(frame) == TunnelingRequest && frame.size() >= 10)
            acknowledge(frame[8]);
        if (serviceTypeOf(frame) == serviceType)
            return frame;
    }
}

std::vector<std::uint8_t> MinimalTunnelClient::receive()
{
    for (;;)
    {
        if (_stream.size() >= 6)
        {
            // TCP keeps no frame boundaries, so the length in the header cuts the stream. With 31
            // octets buffered and a length of 21, the first 21 are returned and 10 stay for the
            // next call.
            const std::size_t total = static_cast<std::size_t>(_stream[4] << 8 | _stream[5]);
            if (total >= 6 && _stream.size() >= total)
            {
                std::vector<std::uint8_t> frame(_stream.begin(), _stream.begin() + static_cast<std::ptrdiff_t>(total));
                _stream.erase(_stream.begin(), _stream.begin() + static_cast<std::ptrdiff_t>(total));
                return frame;
            }
        }
        pollfd polled{_socket, POLLIN, 0};
        if (::poll(&polled, 1, WaitMilliseconds) != 1)
            throw std::runtime_error("no answer from the server");
        std::uint8_t buffer[1024];
        const ssize_t received = ::recv(_socket, buffer, sizeof buffer, 0);
        if (received <= 0)
            throw std::runtime_error("the server closed the connection");
        if (_transport == Transport::Udp)
        {
            // A datagram is a whole frame and bypasses _stream; one too short for a header is
            // dropped.
            if (received >= 6)
                return std::vector<std::uint8_t>(buffer, buffer + received);
            continue;
        }
        _stream.insert(_stream.end(), buffer, buffer + received);
    }
}

void MinimalTunnelClient::send(const std::vector<std::uint8_t>& frame, const sockaddr_in& to)
{
    // A connected TCP socket needs no destination, so `to` matters for UDP alone.
    const bool udp = _transport == Transport::Udp;
    if (::sendto(_socket, frame.data(), frame.size(), 0, udp ? reinterpret_cast<const sockaddr*>(&to) : nullptr,
                 udp ? sizeof to : 0) < 0)
        fail("send");
}

// Echoes the server's sequence number, not _sequence, because each direction counts its own
// requests.
void MinimalTunnelClient::acknowledge(std::uint8_t sequence)
{
    send(frameOf(TunnelingAck, {0x04, _channel, sequence, 0x00}), _data);
}

} // namespace tarvo::bench
