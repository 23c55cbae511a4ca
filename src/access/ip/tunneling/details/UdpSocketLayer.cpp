/*
 * Carries KNXnet/IP frames as single datagrams over one socket and filters what arrives by its
 * sender. Opening sets the remote endpoint and binds a fresh socket; sends go to that endpoint,
 * and a receive polls, reads one datagram and hands it on only if the sender check takes it. That
 * check and acceptDataEndpoint share the answering address and the data endpoint under one mutex.
 * A connect response has to be received before its data endpoint is accepted, because its sender
 * fills the gaps in that endpoint.
 */
#include "access/ip/tunneling/details/UdpSocketLayer.h"

#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

namespace tarvo::access {

namespace {

// The service type lies in octets 2 and 3, high octet first, so 02 06 gives 0x0206. The size test
// keeps octets left in the buffer by an earlier datagram from being read as a type.
bool isConnectResponse(const std::uint8_t* data, std::size_t size)
{
    constexpr std::uint16_t kConnectResponse = 0x0206;
    return size >= 4 && ((data[2] << 8) | data[3]) == kConnectResponse;
}

} // namespace

UdpSocketLayer::UdpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                               const std::string& remoteHost, unsigned short remotePort)
    : KnxNetIpSocketLayer(connector, localInterfaceAddress, remoteHost, remotePort)
{
}

UdpSocketLayer::~UdpSocketLayer()
{
    // Has to happen here: once the base destructor runs, a virtual call no longer reaches this
    // class's closeImpl.
    closeQuietly();
}

void UdpSocketLayer::acceptDataEndpoint(const std::string& host, unsigned short port)
{
    std::lock_guard<std::mutex> lock(_sendersMutex);
    const Poco::Net::IPAddress named(host);
    _dataEndpoint = Poco::Net::SocketAddress(named.isWildcard() ? _answeredFrom.host() : named,
                                             port == 0 ? _answeredFrom.port() : port);
}

unsigned short UdpSocketLayer::getOurPortNumber() const
{
    Poco::FastMutex::ScopedLock lock(getSocketMutex());
    // The system picks the port during the bind, so it is known only after opening.
    return _socket.address().port();
}

void UdpSocketLayer::openImpl()
{
    closeImpl();
    _server = Poco::Net::SocketAddress(getRemoteHost(), getRemotePort());
    {
        // Forgets the previous connection's endpoints, so that its data endpoint is not heard on
        // the new socket.
        std::lock_guard<std::mutex> lock(_sendersMutex);
        _dataEndpoint.reset();
        _answeredFrom = _server;
    }
    _socket = Poco::Net::DatagramSocket(Poco::Net::SocketAddress::IPv4);
    _socket.bind(Poco::Net::SocketAddress(getLocalInterfaceAddress(), 0), false);
}

void UdpSocketLayer::closeImpl()
{
    _socket.close();
}

void UdpSocketLayer::sendImpl(const std::vector<std::uint8_t>& frame)
{
    if (frame.empty())
        throw Poco::RangeException("Empty KNXnet/IP frame");
    _socket.sendTo(frame.data(), static_cast<int>(frame.size()), _server);
}

bool UdpSocketLayer::receiveImpl(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets)
{
    if (!pollReadable(_socket.impl()->sockfd()))
        return false;
    Poco::Net::SocketAddress sender;
    const int received = _socket.receiveFrom(_buffer.data(), static_cast<int>(_buffer.size()), sender);
    if (received < 1)
        return false;
    const auto size = static_cast<std::size_t>(received);
    if (!fromServer(sender, size))
    {
        poco_debug(logger(), fmt::format("Dropped a datagram from {}", sender.toString()));
        // The caller sees the same result as when nothing arrived.
        return false;
    }
    traceReceived(_buffer.data(), size);
    packets.push_back(makePacket(_buffer.data(), size));
    return true;
}

bool UdpSocketLayer::fromServer(const Poco::Net::SocketAddress& sender, std::size_t size)
{
    std::lock_guard<std::mutex> lock(_sendersMutex);
    // A server with several addresses may answer a connect from another one than was asked;
    // the connect exchange then checks it as the answer to its request.
    if (isConnectResponse(_buffer.data(), size) && getConnector().isConnectPending())
    {
        // Kept for acceptDataEndpoint, which takes the host or port from here when the server
        // names none.
        _answeredFrom = sender;
        return true;
    }
    // Host and port both have to match.
    return sender == _server || (_dataEndpoint && sender == *_dataEndpoint);
}

} // namespace tarvo::access
