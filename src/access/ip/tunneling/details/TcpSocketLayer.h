#pragma once

#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/KnxNetIpStreamReader.h"

#include <Poco/Net/StreamSocket.h>

#include <array>

namespace tarvo::access {

/// The socket layer of a connection over TCP: one stream to the server, from which it cuts
/// KNXnet/IP frames (KnxNetIpStreamReader, by the rule its "KNXNet/IP rx:" lines follow too).
/// Octets that do not yet form a frame stay pending between reads. A packet of a frame that the
/// reader cut out of step (behind junk) is hidden in every dump (Packet::isHiddenInDumps).
class TcpSocketLayer : public KnxNetIpSocketLayer
{
public:
    TcpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                   const std::string& remoteHost, unsigned short remotePort);
    ~TcpSocketLayer() override;

    unsigned short getOurPortNumber() const override;
    std::size_t getPendingSize() const { return _stream.pendingSize(); }

protected:
    /// Connects anew (an open stream is closed first), keep-alive on.
    void openImpl() override;
    void closeImpl() override;
    void sendImpl(const std::vector<std::uint8_t>& frame) override;
    /// One read of at most ReceiveBufferSize octets, then the frames it completes. The end of
    /// the stream throws Poco::Net::ConnectionResetException.
    bool receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets) override;

private:
    /// Cuts every complete frame out of the pending octets.
    void cutFrames(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets);

    Poco::Net::StreamSocket _socket;
    std::array<std::uint8_t, ReceiveBufferSize> _buffer{};
    KnxNetIpStreamReader _stream;
};

} // namespace tarvo::access
