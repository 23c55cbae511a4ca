#include "access/ip/tunneling/details/UdpSocketLayer.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

namespace tarvo::access {

UdpSocketLayer::UdpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                               const std::string& remoteHost, unsigned short remotePort)
    : KnxNetIpSocketLayer(connector, localInterfaceAddress, remoteHost, remotePort)
{
}

UdpSocketLayer::~UdpSocketLayer()
{
    closeQuietly();
}

void UdpSocketLayer::acceptDataEndpoint(unsigned short port)
{
    _dataPort.store(port);
}

unsigned short UdpSocketLayer::getOurPortNumberImpl() const
{
    return _socket.address().port();
}

void UdpSocketLayer::openImpl()
{
    closeImpl();
    _server = Poco::Net::SocketAddress(getRemoteHost(), getRemotePort());
    _dataPort.store(0);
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
    if (!fromServer(sender))
    {
        poco_debug(logger(), fmt::format("Dropped a datagram from {}", sender.toString()));
        return false;
    }
    const auto size = static_cast<std::size_t>(received);
    traceReceived(_buffer.data(), size);
    packets.push_back(makePacket(_buffer.data(), size));
    return true;
}

bool UdpSocketLayer::fromServer(const Poco::Net::SocketAddress& sender) const
{
    if (sender.host() != _server.host())
        return false;
    const unsigned short dataPort = _dataPort.load();
    return sender.port() == _server.port() || (dataPort != 0 && sender.port() == dataPort);
}

} // namespace tarvo::access
