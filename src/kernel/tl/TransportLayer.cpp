/*
 * Keeps one record per partner address and hands each connection's packets to its record.
 * process() finds the address, from the packet's connection number or else from its telegram, and
 * gets or creates the record; update() lets the record handle the packet and removes it if it ends
 * up closed. The stack is told when a record is created or removed this way. The map has no lock,
 * so calls must not overlap.
 */
#include "kernel/tl/TransportLayer.h"

#include "kernel/ProtocolStack.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/ActionContext.h"
#include "kernel/tl/TransportLayerActions.h"
#include "kernel/tl/TransportLayerLogger.h"
#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <exception>

namespace tarvo::kernel::tl {

namespace {

// Relies on the numeric order of the transport types: everything from T_Data_Connected to T_NACK,
// both included, belongs to a connection.
bool isConnectionService(unsigned type)
{
    return type >= knx::cemi::Frame::T_Data_Connected && type <= knx::cemi::Frame::T_NACK;
}

} // namespace

TransportLayer::TransportLayer(TransportLayerTimeouts timeouts)
    : ProtocolLayer("Transport Layer"),
      _timeouts(timeouts)
{
}

TransportLayer::~TransportLayer() = default;

bool TransportLayer::isConnected(unsigned int address) const
{
    return _connections.count(address) != 0;
}

std::shared_ptr<TransportLayerConnection> TransportLayer::createConnection(unsigned int address)
{
    poco_information(transportLayerLogger(), fmt::format("Creating connection for 0x{:04X}", address));
    // Tested before anything is built or announced, so a refused connection leaves both the map
    // and the stack unchanged.
    if (_connections.size() >= maxConnections_)
    {
        poco_error(transportLayerLogger(),
                   "Internal connection limit reached, no additional connections can be created");
        throw NoMoreConnectionsException(static_cast<int>(KernelErrorCodes::NoMoreConnections));
    }
    ProtocolStack& stack = getProtocolStack();
    auto connection = std::make_shared<TransportLayerConnection>(address, &stack, _timeouts);
    // The address must be new: emplace() keeps an existing record, and the one returned would then
    // not be the one in the map. getConnection() looks first for this reason.
    _connections.emplace(address, connection);
    stack.addConnection(address);
    return connection;
}

std::shared_ptr<TransportLayerConnection> TransportLayer::getConnection(unsigned int address)
{
    auto found = _connections.find(address);
    if (found != _connections.end())
        return found->second;
    createConnection(address);
    found = _connections.find(address);
    if (found == _connections.end())
        throw Poco::NotFoundException("Get connection failed");
    return found->second;
}

void TransportLayer::removeConnection(unsigned int address)
{
    const auto found = _connections.find(address);
    if (found == _connections.end())
        return;
    poco_information(transportLayerLogger(), fmt::format("Removing connection 0x{:04X}", address));
    _connections.erase(found);
    getProtocolStack().removeConnection(address);
}

void TransportLayer::updateConnection(const std::shared_ptr<TransportLayerConnection>& connection,
                                      const std::shared_ptr<ProtocolPacket>& packet)
{
    update(connection, packet, nullptr);
}

void TransportLayer::update(const std::shared_ptr<TransportLayerConnection>& connection,
                            const std::shared_ptr<ProtocolPacket>& packet, knx::cemi::TelegramView* telegram)
{
    // A record left Closed goes, also when its action failed, so that none lingers in the map.
    std::exception_ptr failure;
    // The exception is held back so that the removal below happens either way, then rethrown for
    // pass() to record on the packet if it is a Poco exception.
    try
    {
        connection->onPacket(*this, packet, telegram);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (connection->isClosed())
        removeConnection(connection->getConnectionAddress());
    if (failure)
        std::rethrow_exception(failure);
}

std::size_t TransportLayer::getConnectionCount() const
{
    return _connections.size();
}

// The connection number is the partner's address, and 0 means that no connection is concerned.
// When 0x1101 talks to 0x1105, the request and its confirmation carry 0x1105 as destination and
// the answer carries it as source, so all three give 0x1105.
unsigned int TransportLayer::connectionNumberOf(const knx::cemi::TelegramView& telegram)
{
    if (!telegram.isValid() || !isConnectionService(telegram.getTransportType()))
        return 0;
    switch (telegram.getMessageCode())
    {
    case knx::cemi::LDataReq:
    case knx::cemi::LDataCon:
        return telegram.getDestAddress();
    case knx::cemi::LDataInd:
        return telegram.getSrcAddress();
    default:
        return 0;
    }
}

void TransportLayer::startImpl() {}

void TransportLayer::stopImpl()
{
    // One packet serves all closings, with its number rewritten for each record.
    // ProtocolLayer::stop() drops the links only after this method, so the layer below can still
    // be reached.
    auto packet = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0,
                                                   static_cast<int>(ProtocolPacket::Transmit));
    // The action must not remove records from the map while this loop walks it; clear() drops them
    // together at the end.
    for (const auto& entry : _connections)
    {
        packet->setConnectionNumber(entry.first);
        ActionContext context{*entry.second, packet, this, nullptr};
        // A Poco failure is logged and the loop goes on, so one connection cannot keep the others
        // from being closed.
        try
        {
            TransportLayerActions::closeConnectionDisconnected(context);
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(transportLayerLogger(), fmt::format("Closing connection 0x{:04X} failed: {}", entry.first,
                                               e.displayText()));
        }
    }
    _connections.clear();
}

void TransportLayer::transmitImpl(std::shared_ptr<ProtocolPacket> packet)
{
    process(packet, true);
}

void TransportLayer::receiveImpl(std::shared_ptr<ProtocolPacket> packet)
{
    process(packet, false);
}

void TransportLayer::process(const std::shared_ptr<ProtocolPacket>& packet, bool transmit)
{
    knx::cemi::TelegramView telegram;
    // Stays null when the packet already has a number, as its telegram is then not read here.
    knx::cemi::TelegramView* read = nullptr;
    unsigned int number = packet->getConnectionNumber();
    if (number == 0)
    {
        // A timer event without a number belongs to no record and has no telegram to derive one
        // from.
        if (packet->getType() != ProtocolPacket::Telegram)
        {
            packet->setConnectionNumber(0);
            return;
        }
        telegram.read(static_cast<const ProtocolPacket&>(*packet).getTelegramBuffer());
        read = &telegram;
        number = connectionNumberOf(telegram);
        packet->setConnectionNumber(number);
        // Returning without an error lets pass() carry a telegram outside any connection on to the
        // next layer.
        if (number == 0)
            return;
    }
    // Only transmitting opens a connection. With an empty map, a telegram sent to 0x1105 creates a
    // record, while one received from 0x1105 is marked Ignored, which stops its walk and keeps
    // strangers from using up the limited records.
    if (!transmit && !isConnected(number))
    {
        packet->setError(KernelErrorCodes::Ignored, *this);
        return;
    }
    // The returned shared pointer lives until the call ends, so the record outlasts its own
    // removal from the map inside update().
    update(getConnection(number), packet, read);
}

} // namespace tarvo::kernel::tl
