#pragma once

#include "kernel/core/ProtocolLayer.h"
#include "kernel/tl/TransportLayerConnection.h"
#include "knx/cemi/TelegramView.h"

#include <cstddef>
#include <map>
#include <memory>

namespace tarvo::kernel::tl {

/// The upper layer of a protocol stack: connection-oriented KNX transport (T_Connect,
/// T_Disconnect, T_Data_Connected, T_ACK, T_NACK) with remote devices. Every packet that
/// concerns a connection becomes one event of the state table, run on the peer's record;
/// group, broadcast and individual unnumbered telegrams and anything that is no valid cEMI
/// telegram pass untouched. A received telegram never opens a connection.
///
/// Everything here runs on the stack's event worker (stopImpl on the stopping thread once
/// the worker has stopped), so the connection map carries no lock.
class TransportLayer : public ProtocolLayer
{
public:
    static constexpr std::size_t maxConnections_ = 100;

    /// The timers of every record use `timeouts`.
    explicit TransportLayer(TransportLayerTimeouts timeouts = TransportLayerTimeouts());
    /// Releases the records without sending anything.
    ~TransportLayer() override;

    /// A record exists for the address, whatever its state.
    bool isConnected(unsigned int address) const;
    /// A new Closed record, also entered in the stack's connection set;
    /// NoMoreConnectionsException (0x3009) when 100 records exist.
    std::shared_ptr<TransportLayerConnection> createConnection(unsigned int address);
    /// The record, created first when there is none.
    std::shared_ptr<TransportLayerConnection> getConnection(unsigned int address);
    void removeConnection(unsigned int address);
    /// Runs the record's cell for the packet; a record left Closed is removed.
    void updateConnection(const std::shared_ptr<TransportLayerConnection>& connection,
                          const std::shared_ptr<ProtocolPacket>& packet);
    std::size_t getConnectionCount() const;

    /// The peer a connection telegram concerns: the destination of requests and confirmations,
    /// the source of indications; 0 for every other telegram.
    static unsigned int connectionNumberOf(const knx::cemi::TelegramView& telegram);

protected:
    void startImpl() override;
    /// Closes every connection in ascending address order: T_Disconnect to the peer and a
    /// T_Disconnect indication to the user.
    void stopImpl() override;
    void transmitImpl(std::shared_ptr<ProtocolPacket> packet) override;
    void receiveImpl(std::shared_ptr<ProtocolPacket> packet) override;

private:
    /// The connection number (steps shared by both directions), then the record's cell.
    void process(const std::shared_ptr<ProtocolPacket>& packet, bool transmit);
    /// updateConnection with the packet's telegram already read (null: not read yet).
    void update(const std::shared_ptr<TransportLayerConnection>& connection,
                const std::shared_ptr<ProtocolPacket>& packet, knx::cemi::TelegramView* telegram);

    TransportLayerTimeouts _timeouts;
    std::map<unsigned int, std::shared_ptr<TransportLayerConnection>> _connections;
};

} // namespace tarvo::kernel::tl
