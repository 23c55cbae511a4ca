#include "access/ip/tunneling/details/TcpSocketLayer.h"

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>

#include <algorithm>

namespace tarvo::access {

namespace {

constexpr std::size_t kHeaderLength = 6;

} // namespace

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
    _pending.clear();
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
    // The line shows the octets read, masked as the stream they continue: a frame whose head
    // came in an earlier read starts in the pending octets.
    const std::size_t held = _pending.size();
    _pending.insert(_pending.end(), _buffer.begin(), _buffer.begin() + received);
    traceReceived(_pending.data(), held, _pending.size());
    cutFrames(packets);
    return true;
}

void TcpSocketLayer::cutFrames(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets)
{
    const std::vector<std::uint8_t>& versions = getAcceptedProtocolVersions();
    std::size_t i = 0;
    while (_pending.size() - i >= kHeaderLength)
    {
        const std::uint8_t* header = _pending.data() + i;
        const std::size_t total = static_cast<std::size_t>((header[4] << 8) | header[5]);
        // A frame start: header length 6, an accepted version and a total length that
        // covers at least the header (a shorter one would never consume the stream).
        const bool start = header[0] == kHeaderLength &&
                           std::find(versions.begin(), versions.end(), header[1]) != versions.end() &&
                           total >= kHeaderLength;
        if (!start)
        {
            ++i;
            continue;
        }
        if (_pending.size() - i < total)
            break;
        packets.push_back(makePacket(header, total));
        i += total;
    }
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace tarvo::access
