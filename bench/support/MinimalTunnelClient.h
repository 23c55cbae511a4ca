#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::bench {

/// The floor of a KNXnet/IP tunnel client: one plain socket, one thread, no queues. It
/// connects a tunnel on the link layer, exchanges telegrams the way a tunnelling client must
/// (over UDP each TUNNELLING_REQUEST waits for its TUNNELLING_ACK and every request of the
/// server is acknowledged; over TCP neither) and disconnects. Every wait is a poll of the
/// socket for the next frame; a frame that does not come within 3 s throws std::runtime_error.
class MinimalTunnelClient
{
public:
    enum class Transport
    {
        Udp,
        Tcp
    };

    /// Binds (UDP) or connects (TCP) a socket from `local` to the server's control endpoint.
    MinimalTunnelClient(Transport transport, const std::string& server, unsigned short port,
                        const std::string& local = "127.0.0.1");
    ~MinimalTunnelClient();

    MinimalTunnelClient(const MinimalTunnelClient&) = delete;
    MinimalTunnelClient& operator=(const MinimalTunnelClient&) = delete;

    /// CONNECT_REQUEST for a link-layer tunnel, until its CONNECT_RESPONSE (status 0).
    void connect();
    /// One round trip: the telegram (an L_Data.req) in a TUNNELLING_REQUEST, until its
    /// L_Data.con has come (over UDP after the TUNNELLING_ACK).
    void exchange(const std::vector<std::uint8_t>& cemi);
    /// DISCONNECT_REQUEST, until its DISCONNECT_RESPONSE.
    void disconnect();

private:
    /// The next whole frame from the server.
    std::vector<std::uint8_t> receive();
    /// The next frame of that service type; server requests on the way are acknowledged.
    std::vector<std::uint8_t> receiveUntil(std::uint16_t serviceType);
    /// Over UDP to `to`; over TCP into the stream.
    void send(const std::vector<std::uint8_t>& frame, const sockaddr_in& to);
    void acknowledge(std::uint8_t sequence);
    /// Our HPAI: the socket's address over UDP, 0.0.0.0:0 (protocol TCP) over TCP.
    std::vector<std::uint8_t> hpai() const;

    Transport _transport;
    int _socket = -1;
    sockaddr_in _control{};
    sockaddr_in _data{};
    std::vector<std::uint8_t> _stream;  // TCP octets that are no whole frame yet
    std::uint8_t _channel = 0;
    std::uint8_t _sequence = 0;
};

} // namespace tarvo::bench
