#include "access/ip/tunneling/details/TcpSocketLayer.h"

#include "access/ip/details/KnxNetIpPacket.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

namespace tarvo::access {

TcpSocketLayer::TcpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                               const std::string& remoteHost, unsigned short remotePort)
    : KnxNetIpSocketLayer(connector, localInterfaceAddress, remoteHost, remotePort)
{
}

TcpSocketLayer::~TcpSocketLayer()
{
    closeQuietly();
}

unsigned short TcpSocketLayer::getOurPortNumber() const
{
    Poco::FastMutex::ScopedLock lock(getSocketMutex());
    return _socket.address().port();
}

void TcpSocketLayer::openImpl()
{
    closeImpl();
    _stream.clear();
    _socket = Poco::Net::StreamSocket();
    _socket.connect(Poco::Net::SocketAddress(getRemoteHost(), getRemotePort()));
    _socket.setKeepAlive(true);
    // Every frame is a small segment that the peer answers: none may wait for the
    // acknowledgement of the one before it.
    _socket.setNoDelay(true);
}

void TcpSocketLayer::closeImpl()
{
    _socket.close();
}

void TcpSocketLayer::sendImpl(const std::vector<std::uint8_t>& frame)
{
    if (frame.empty())
        throw Poco::RangeException("Empty KNXnet/IP frame");
    _socket.sendBytes(frame.data(), static_cast<int>(frame.size()));
}

bool TcpSocketLayer::receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets)
{
    if (!pollReadable(_socket.impl()->sockfd()))
        return false;
    const int received = _socket.receiveBytes(_buffer.data(), static_cast<int>(_buffer.size()));
    if (received < 1)
        throw Poco::Net::ConnectionResetException("The KNXnet/IP server closed the stream");
    // The line shows the octets read, masked as the continuation of the stream: a frame whose
    // head came in an earlier read starts in the pending octets.
    // A read that did not fill the buffer took every octet that had arrived.
    _stream.append(_buffer.data(), static_cast<std::size_t>(received),
                   static_cast<std::size_t>(received) < _buffer.size() ? KnxNetIpStreamReader::ReadEnd::Drained
                                                                        : KnxNetIpStreamReader::ReadEnd::BufferFull);
    if (logger().debug())
        logger().information(fmt::format(
            "KNXNet/IP rx: {}", _stream.maskedRead(utility::KnxNetIpFraming::Versions(getAcceptedProtocolVersions()))));
    cutFrames(packets);
    return true;
}

void TcpSocketLayer::cutFrames(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets)
{
    _stream.cut(utility::KnxNetIpFraming::Versions(getAcceptedProtocolVersions()),
                [&](const std::uint8_t* frame, std::size_t size) {
                    packets.push_back(makePacket(frame, size));
                    // A frame cut out of step may begin at any octet the server sent.
                    if (!_stream.inStep())
                        packets.back()->setHiddenInDumps(true);
                });
}

} // namespace tarvo::access
