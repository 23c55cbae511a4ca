#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>

#include <array>
#include <atomic>

namespace tarvo::access {

/// The socket layer of a connection over UDP: one datagram socket bound to the local
/// interface (any free port). It takes datagrams only from the server's address, on its
/// control port or on the data port the server announced; others are dropped unseen.
class UdpSocketLayer : public KnxNetIpSocketLayer
{
public:
    UdpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                   const std::string& remoteHost, unsigned short remotePort);
    ~UdpSocketLayer() override;

    void acceptDataEndpoint(unsigned short port) override;

protected:
    unsigned short getOurPortNumberImpl() const override;
    /// Binds anew (an open socket is closed first).
    void openImpl() override;
    void closeImpl() override;
    void sendImpl(const std::vector<std::uint8_t>& frame) override;
    /// One datagram, cut to ReceiveBufferSize octets.
    bool receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets) override;

private:
    bool fromServer(const Poco::Net::SocketAddress& sender) const;

    Poco::Net::DatagramSocket _socket;
    Poco::Net::SocketAddress _server;
    std::atomic<unsigned short> _dataPort{0};
    std::array<std::uint8_t, ReceiveBufferSize> _buffer{};
};

} // namespace tarvo::access
