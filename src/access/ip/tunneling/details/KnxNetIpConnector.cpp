/*
 * Manages the life of a KNXnet/IP connection over UDP or TCP. Opening builds a socket layer and a
 * transport layer, links them, publishes them under _layerMutex and then makes the logical
 * connection. Other code gets the layers as shared pointers, so a layer in use survives a
 * concurrent release. Closing disconnects logically and then takes the layers down, also when the
 * disconnect fails.
 */
#include "access/ip/tunneling/details/KnxNetIpConnector.h"

#include "access/core/AccessPortException.h"
#include "access/ip/tunneling/details/TcpSocketLayer.h"
#include "access/ip/tunneling/details/TcpTransportLayer.h"
#include "access/ip/tunneling/details/UdpSocketLayer.h"
#include "access/ip/tunneling/details/UdpTransportLayer.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::access {

Poco::Logger& KnxNetIpConnector::connectorLogger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.KnxNetIpConnector");
    return instance;
}

KnxNetIpConnector::KnxNetIpConnector()
    : _keepAliveTimer(2500, 2500), _lastReceive(now()), _lastKeepAlive(now())
{
    // A pass without traffic waits in the socket poll, so the receive loop never spins; a yield
    // after every pass would only hold back the next datagram of an exchange.
    getRxCallbackThread().setYield(false);
    // Gives the receive thread's owner a way to wake a pass that is waiting in the poll.
    setRxInterrupt([this] { interruptRxImpl(); });
}

KnxNetIpConnector::~KnxNetIpConnector()
{
    // Timer and workers end here, while the members they use still exist.
    _keepAliveTimer.stop();
    stopWorkers();
}

Poco::Clock::ClockVal KnxNetIpConnector::now()
{
    // Microseconds of a clock for measuring spans; only differences between two values are
    // meaningful.
    return Poco::Clock().raw();
}

// Settings

void KnxNetIpConnector::setSettings(const std::string& ourIpAddress, const std::string& remoteIpAddress,
                                    unsigned short port, knx::HostProtocol hostProtocol, bool natMode)
{
    // Only stored here; openImpl() reads them, so a connection already open keeps its old
    // addresses and protocol.
    _ourIpAddress = ourIpAddress;
    _remoteIpAddress = remoteIpAddress;
    _port = port;
    _hostProtocol = hostProtocol;
    _natMode = natMode;
}

void KnxNetIpConnector::open(const std::string& ourIpAddress, const std::string& remoteIpAddress,
                             unsigned short port, knx::HostProtocol hostProtocol, bool natMode)
{
    setSettings(ourIpAddress, remoteIpAddress, port, hostProtocol, natMode);
    open();
}

void KnxNetIpConnector::open()
{
    QueueConnector::open();
    // Also covers a connector that is open but whose channel has been released.
    connectLogicalIfDisconnected();
    // The logical connection's events 1 and 2 come after the base's, which it delivered.
    awaitDelivery();
}

std::string KnxNetIpConnector::getDescription() const
{
    return std::string();
}

void KnxNetIpConnector::enableSecure(bool)
{
    // Throws for false as well as true.
    throw AccessPortException("Security is not supported", 0x1000);
}

std::vector<std::uint8_t> KnxNetIpConnector::getCrd() const
{
    std::lock_guard<std::mutex> lock(_crdMutex);
    return _crd;
}

void KnxNetIpConnector::setCrd(const std::vector<std::uint8_t>& crd)
{
    std::lock_guard<std::mutex> lock(_crdMutex);
    _crd = crd;
}

std::uint8_t KnxNetIpConnector::getSendSequenceCounter() const
{
    const auto transport = getTransportLayer();
    // The 0 without a transport layer looks the same as a counter that is really 0.
    return transport ? transport->getSendSequenceCounter() : 0;
}

unsigned short KnxNetIpConnector::getOurPortNumber() const
{
    const auto socket = getSocketLayer();
    if (!socket)
        throw Poco::IllegalStateException("Socket layer is not initialized");
    return socket->getOurPortNumber();
}

std::shared_ptr<KnxNetIpSocketLayer> KnxNetIpConnector::getSocketLayer() const
{
    std::lock_guard<std::mutex> lock(_layerMutex);
    return _socketLayer;
}

std::shared_ptr<KnxNetIpTransportLayer> KnxNetIpConnector::getTransportLayer() const
{
    std::lock_guard<std::mutex> lock(_layerMutex);
    return _transportLayer;
}

std::shared_ptr<KnxNetIpTransportLayer> KnxNetIpConnector::requireTransportLayer() const
{
    auto transport = getTransportLayer();
    if (!transport)
        throw Poco::IllegalStateException("Transport layer is not initialized");
    return transport;
}

// Opening and closing

void KnxNetIpConnector::openImpl()
{
    // The receive thread must not run while the layers it uses are being replaced.
    stopRxThread();
    try
    {
        std::shared_ptr<KnxNetIpSocketLayer> socket;
        std::shared_ptr<KnxNetIpTransportLayer> transport;
        if (isTcp())
        {
            socket = std::make_shared<TcpSocketLayer>(*this, _ourIpAddress, _remoteIpAddress, _port);
            transport = std::make_shared<TcpTransportLayer>(*this);
        }
        else
        {
            socket = std::make_shared<UdpSocketLayer>(*this, _ourIpAddress, _remoteIpAddress, _port);
            transport = std::make_shared<UdpTransportLayer>(*this);
        }
        // The socket is fully configured and linked before other threads can obtain it through
        // getSocketLayer().
        socket->setAcceptedProtocolVersions(_acceptedVersions);
        socket->setTransportPacketProtocol(_transportPacketProtocol);
        socket->setPollMilliseconds(_timeouts.receivePoll);
        KnxNetIpLayer::setUpperLayer(socket, transport);
        {
            std::lock_guard<std::mutex> lock(_layerMutex);
            _socketLayer = socket;
            _transportLayer = transport;
        }
        // Held until connectLogical() returns, so that another connect under this mutex cannot
        // overlap. The call is virtual, so a derived class adds its own steps here.
        std::lock_guard<std::mutex> connect(_connectMutex);
        _unansweredConnect.store(false);
        connectLogical();
    }
    catch (...)
    {
        // Any failure, not just a Poco one, takes down the half-built connection before the caller
        // sees the error.
        releaseLayers();
        throw;
    }
}

void KnxNetIpConnector::closeImpl()
{
    try
    {
        disconnectLogical();
    }
    catch (const Poco::Exception&)
    {
        // A failed disconnect still frees the layers before the error goes on.
        releaseLayers();
        throw;
    }
    releaseLayers();
    QueueConnector::closeImpl();
}

void KnxNetIpConnector::releaseLayers()
{
    // Timer and receive thread stop before the layers go. Calling this again is harmless, since
    // the pointers are then null.
    _keepAliveTimer.stop();
    stopRxThread();
    _unansweredConnect.store(false);
    std::shared_ptr<KnxNetIpSocketLayer> socket;
    std::shared_ptr<KnxNetIpTransportLayer> transport;
    {
        std::lock_guard<std::mutex> lock(_layerMutex);
        // The lock covers only the swap. The layers are destroyed after it, so a destructor that
        // asks for a layer cannot deadlock on _layerMutex.
        socket.swap(_socketLayer);
        transport.swap(_transportLayer);
    }
    transport.reset();
    socket.reset();
}

void KnxNetIpConnector::endChannel()
{
    // Closes the socket but keeps both layer objects, unlike releaseLayers(); the keep-alive timer
    // is not stopped here. Without a socket layer, only the thread and the flag are dealt with.
    stopRxThread();
    _unansweredConnect.store(false);
    if (const auto socket = getSocketLayer())
        socket->close();
}
} // namespace tarvo::access
