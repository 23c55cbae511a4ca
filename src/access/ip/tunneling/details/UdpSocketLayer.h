#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <array>
#include <mutex>
#include <optional>

namespace tarvo::access {

/// The socket layer of a connection over UDP: one datagram socket bound to the local
/// interface (any free port). While a connect waits, it takes a CONNECT_RESPONSE from any
/// sender; otherwise only datagrams from the endpoint contacted and from the data endpoint
/// named in the connect response the connection stands on; others are dropped unseen.
class UdpSocketLayer : public KnxNetIpSocketLayer
{
public:
    UdpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                   const std::string& remoteHost, unsigned short remotePort);
    ~UdpSocketLayer() override;

    unsigned short getOurPortNumber() const override;
    /// The data endpoint the server named in the connect response this connection stands on
    /// (0.0.0.0 and port 0 each mean: as the response came); datagrams from it are heard too.
    void acceptDataEndpoint(const std::string& host, unsigned short port);

protected:
    /// Binds anew (an open socket is closed first).
    void openImpl() override;
    void closeImpl() override;
    void sendImpl(const std::vector<std::uint8_t>& frame) override;
    /// One datagram, cut to ReceiveBufferSize octets.
    bool receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets) override;

private:
    /// Whether the datagram of `size` octets in the buffer is taken; a connect response taken
    /// while a connect waits notes its sender.
    bool fromServer(const Poco::Net::SocketAddress& sender, std::size_t size);

    Poco::Net::DatagramSocket _socket;
    Poco::Net::SocketAddress _server;
    std::mutex _sendersMutex;
    /// The sender of the last connect response taken (the server's endpoint before one).
    Poco::Net::SocketAddress _answeredFrom;
    std::optional<Poco::Net::SocketAddress> _dataEndpoint;
    std::array<std::uint8_t, ReceiveBufferSize> _buffer{};
};

} // namespace tarvo::access
