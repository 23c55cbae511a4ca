/*
 * Guards one socket with three mutexes and leaves the socket operations to the subclass hooks.
 * Frames going down pass routeTx and then sendImpl; received ones are collected by receive() and
 * handed to onRcvdKnxNetIpFrame, which feeds the queues before the layer above. Opening and
 * closing exclude both directions by taking every mutex in the same order.
 */
#include "access/ip/tunneling/details/KnxNetIpSocketLayer.h"

#include "access/ip/details/KnxNetIpPacket.h"
#include "utility/HexDump.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <exception>
#include <string>

namespace tarvo::access {

KnxNetIpSocketLayer::KnxNetIpSocketLayer(KnxNetIpConnector& connector, const std::string& localInterfaceAddress,
                                         const std::string& remoteHost, unsigned short remotePort)
    : KnxNetIpLayer(connector)
    , _localInterfaceAddress(localInterfaceAddress)
    , _remoteHost(remoteHost)
    , _remotePort(remotePort)
{
}

KnxNetIpSocketLayer::~KnxNetIpSocketLayer() = default;

Poco::Logger& KnxNetIpSocketLayer::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.KnxNetIpSocketLayer");
    return instance;
}

// Takes no mutex, so no other thread may still use the layer. The call belongs in the subclass
// destructor, because closeImpl() is pure virtual again once the base destructor runs.
void KnxNetIpSocketLayer::closeQuietly() noexcept
{
    try
    {
        closeImpl();
    }
    catch (...)
    {
        // A socket that cannot close any more is gone all the same.
    }
}

void KnxNetIpSocketLayer::open()
{
    Poco::FastMutex::ScopedLock transmit(_transmitMutex);
    Poco::FastMutex::ScopedLock receive(_receiveMutex);
    Poco::FastMutex::ScopedLock socket(_socketMutex);
    // Cleared first, so the layer counts as closed if openImpl() throws.
    _open = false;
    openImpl();
    _open = true;
}

void KnxNetIpSocketLayer::close()
{
    // A running poll ends at once instead of after its poll time.
    _poll.wake();
    Poco::FastMutex::ScopedLock transmit(_transmitMutex);
    Poco::FastMutex::ScopedLock receive(_receiveMutex);
    Poco::FastMutex::ScopedLock socket(_socketMutex);
    _open = false;
    closeImpl();
}

void KnxNetIpSocketLayer::onTerminate()
{
    close();
}

bool KnxNetIpSocketLayer::receive(std::vector<std::shared_ptr<KnxNetIpPacket>>& packets)
{
    std::string failure;
    std::exception_ptr thrown;
    {
        Poco::FastMutex::ScopedLock lock(_receiveMutex);
        if (!_open)
        {
            // Waits out the poll time without a socket; returning at once would make the worker
            // spin on a closed layer.
            pollReadable(-1);
            return false;
        }
        try
        {
            return receiveImpl(packets);
        }
        catch (const Poco::Exception& e)
        {
            failure = e.displayText();
            thrown = std::current_exception();
        }
    }
    // Logged once the receive mutex is free: a close that the record sets off takes it.
    poco_error(logger(), fmt::format("Error in receive: {}", failure));
    // Rethrows the original object with its type intact, so rxImpl can still tell a timeout from
    // other failures.
    std::rethrow_exception(thrown);
}

void KnxNetIpSocketLayer::onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet)
{
    // The queues come first, so a waiting exchange has its answer before the dispatch sees the
    // frame.
    routeRx(packet);
    routeUpperLayer(std::move(packet));
}

void KnxNetIpSocketLayer::sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame)
{
    Poco::FastMutex::ScopedLock lock(_transmitMutex);
    try
    {
        // Announced before the write, so a frame whose send fails has been signalled too. Code
        // that routeTx runs on this thread must not send or close here: the transmit mutex is held
        // and not recursive.
        routeTx(makePacket(frame.data(), frame.size()));
        if (logger().debug())
            logger().information(fmt::format(
                "KNXNet/IP tx: {}", utility::HexDump::datagram(frame.data(), frame.size(),
                                                               utility::KnxNetIpFraming::Versions(_acceptedVersions))));
        sendImpl(frame);
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), fmt::format("Error in send: {}", e.displayText()));
        throw;
    }
}

std::shared_ptr<KnxNetIpPacket> KnxNetIpSocketLayer::makePacket(const std::uint8_t* data, std::size_t size) const
{
    auto packet = std::make_shared<KnxNetIpPacket>(data, size);
    if (!_packetProtocol.empty())
        packet->setProtocol(_packetProtocol);
    return packet;
}

void KnxNetIpSocketLayer::traceReceived(const std::uint8_t* data, std::size_t size) const
{
    if (logger().debug())
        logger().information(fmt::format(
            "KNXNet/IP rx: {}",
            utility::HexDump::datagram(data, size, utility::KnxNetIpFraming::Versions(_acceptedVersions))));
}

} // namespace tarvo::access
