// Datagrams from the server of a tunnelling connection, as the connection's socket layer hands
// them up: the raw frame to the connection's queues and signals (the port's feature-info
// handler), then the transport layer and the connector's dispatch by service type with the
// datagram check (header total length against datagram size), the channel id, the receive
// sequence rules with their TUNNELLING_ACKs and, for a tunnelling request that passes, the
// carried cEMI up to the tunnelling port's receive road. Over UDP (acknowledgements and
// sequence rules) and over TCP (neither; the port with the RF domain filter on).
//
// Input: up to 16 datagrams, each a two-octet length (big-endian) and that many octets (what is
// left when fewer remain); over UDP each is cut to the socket layer's receive buffer. Every input
// starts on a fresh channel: connected as channel 21, tunnel 1.1.10, expected counter 0.
//
// The seam: KnxNetIpConnectorProbe, the connector's test-only friend, installs a socket layer
// without a socket under the real transport layer (what open() builds, minus the socket and the
// connect exchange), sets the channel state a connect leaves, and delivers the connection's
// signals on the calling thread (a synchronous notification handler) so that each input ends
// where it began.
//
// Documented failures: none; the dispatch logs what it rejects.

#include "access/core/KnxPort.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"
#include "access/ip/tunneling/details/TcpTransportLayer.h"
#include "access/ip/tunneling/details/UdpTransportLayer.h"
#include "connector/ConnectorNotificationHandler.h"
#include "frame/knxnetip/DatagramCheck.h"

#include <Poco/Types.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tarvo::access {

class KnxNetIpConnectorProbe
{
public:
    static void attach(KnxNetIpConnector& connector, const std::shared_ptr<KnxNetIpSocketLayer>& socket,
                       const std::shared_ptr<KnxNetIpTransportLayer>& transport)
    {
        KnxNetIpLayer::setUpperLayer(socket, transport);
        std::lock_guard<std::mutex> lock(connector._layerMutex);
        connector._socketLayer = socket;
        connector._transportLayer = transport;
    }

    static void deliverOnCallingThread(KnxNetIpConnector& connector)
    {
        connector.setNotificationHandler(std::make_unique<connector::ConnectorNotificationHandler>(connector));
        connector.enableSignals(true);
    }

    /// The state an accepted connect leaves.
    static void connect(KnxNetIpConnector& connector, std::uint8_t channelId, const std::vector<std::uint8_t>& crd)
    {
        connector._connectPending.store(false);
        connector._channelId.store(channelId);
        connector.setCrd(crd);
        connector._receiveSequenceCounter.store(0);
        connector._connected.store(true);
    }

    /// Disconnected without an exchange, so that closing the port at exit waits for nothing.
    static void drop(KnxNetIpConnector& connector) { connector._connected.store(false); }
};

} // namespace tarvo::access

namespace {

using tarvo::access::KnxNetIpConnectorProbe;

constexpr std::uint8_t kChannelId = 0x15;
const std::vector<std::uint8_t> kCrd{0x04, 0x04, 0x11, 0x0A};
constexpr std::size_t kMaxDatagrams = 16;

/// The socket layer of a connection without a socket: what the connector sends (acknowledgements,
/// disconnect responses) must be one well-formed frame and goes nowhere.
class SocketlessLayer : public tarvo::access::KnxNetIpSocketLayer
{
public:
    explicit SocketlessLayer(tarvo::access::KnxNetIpConnector& connector)
        : KnxNetIpSocketLayer(connector, "127.0.0.1", "127.0.0.1", 3671)
    {
    }

    unsigned short getOurPortNumber() const override { return 50100; }

protected:
    void openImpl() override {}
    void closeImpl() override {}
    void sendImpl(const std::vector<std::uint8_t>& frame) override
    {
        namespace kx = tarvo::frame::knxnetip;
        if (kx::checkDatagram(frame.data(), frame.size()) != kx::DatagramCheck::Valid)
            throw std::logic_error("the connector sent a malformed frame");
    }
    bool receiveImpl(std::vector<std::shared_ptr<tarvo::access::KnxNetIpPacket>>&) override { return false; }
};

/// A tunnelling port whose tunnel connection runs over a socketless chain.
struct Connection
{
    tarvo::access::TunnelingPort port;
    std::shared_ptr<SocketlessLayer> socket;
    bool udp;

    explicit Connection(bool overUdp) : udp(overUdp)
    {
        auto& tunnel = port.getTunnelConnection();
        tunnel.setSettings("127.0.0.1", "127.0.0.1", tarvo::access::KnxNetIpConnector::DefaultPort,
                           tarvo::knx::HostProtocol{overUdp ? tarvo::access::KnxNetIpConnector::HostProtocolUdp
                                                            : tarvo::access::KnxNetIpConnector::HostProtocolTcp},
                           false);
        socket = std::make_shared<SocketlessLayer>(tunnel);
        std::shared_ptr<tarvo::access::KnxNetIpTransportLayer> transport;
        if (overUdp)
            transport = std::make_shared<tarvo::access::UdpTransportLayer>(tunnel);
        else
            transport = std::make_shared<tarvo::access::TcpTransportLayer>(tunnel);
        KnxNetIpConnectorProbe::attach(tunnel, socket, transport);
        KnxNetIpConnectorProbe::deliverOnCallingThread(tunnel);
        if (!overUdp)
        {
            // An RF medium with the domain filter on: received telegrams go through it.
            port.setProperty(tarvo::access::KnxPort::MediaTypes, Poco::UInt16(0x0004));
            port.setProperty(tarvo::access::KnxPort::RfDomainAddress,
                             std::vector<std::uint8_t>{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
            port.setFilterRfDomainAddress(true);
        }
    }

    ~Connection() { KnxNetIpConnectorProbe::drop(port.getTunnelConnection()); }

    void receive(const std::vector<std::vector<std::uint8_t>>& datagrams)
    {
        auto& tunnel = port.getTunnelConnection();
        KnxNetIpConnectorProbe::connect(tunnel, kChannelId, kCrd);
        constexpr std::size_t udpLimit = tarvo::access::KnxNetIpSocketLayer::ReceiveBufferSize;
        for (const auto& datagram : datagrams)
        {
            const std::size_t size = udp ? std::min(datagram.size(), udpLimit) : datagram.size();
            socket->onRcvdKnxNetIpFrame(std::make_shared<tarvo::access::KnxNetIpPacket>(datagram.data(), size));
        }
    }
};

std::vector<std::vector<std::uint8_t>> datagramsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::vector<std::uint8_t>> datagrams;
    std::size_t at = 0;
    while (at < size && datagrams.size() < kMaxDatagrams)
    {
        std::size_t length = data[at++];
        if (at < size)
            length = (length << 8) | data[at++];
        length = std::min(length, size - at);
        datagrams.emplace_back(data + at, data + at + length);
        at += length;
    }
    return datagrams;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Connection udp(true);
    static Connection tcp(false);
    const auto datagrams = datagramsOf(data, size);
    udp.receive(datagrams);
    tcp.receive(datagrams);
    return 0;
}
