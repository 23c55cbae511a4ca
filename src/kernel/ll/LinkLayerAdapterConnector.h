#pragma once

#include "connector/QueueConnector.h"

#include <boost/signals2/connection.hpp>

#include <memory>

namespace tarvo::connector {
class SlotGate;
}

namespace tarvo::kernel {

/// A queue connector in front of another one (in practice a KNX port on an RF medium):
/// sends go on to the source, and the source's traffic and events are mirrored on the
/// adapter's own queues and signals, received telegrams only when they concern this
/// interface (shouldRxRfTelegramRoute). The source is replaced only while no traffic flows.
class LinkLayerAdapterConnector : public connector::QueueConnector
{
public:
    static constexpr unsigned long EventTelegramReceived = 9;

    LinkLayerAdapterConnector();
    explicit LinkLayerAdapterConnector(std::shared_ptr<connector::QueueConnector> source);
    /// Refers to the source without owning it; the source must outlive the adapter.
    explicit LinkLayerAdapterConnector(connector::QueueConnector& source);
    ~LinkLayerAdapterConnector() override;

    void setSourceConnector(std::shared_ptr<connector::QueueConnector> source);
    void connectSignals();
    /// Returns only after a slot call already running on the source's notification worker has
    /// ended; none starts afterwards.
    void disconnectSignals();

    void onPacket(std::shared_ptr<connector::Packet> packet, int direction);
    void onEvent(unsigned long event);

    /// The source's description; empty without a source.
    std::string getDescription() const override;

protected:
    /// KernelException "Source adapter not set" (0x3000) without a source.
    void txImpl(std::shared_ptr<connector::Packet> packet) override;

private:
    std::shared_ptr<connector::QueueConnector> _source;
    boost::signals2::scoped_connection _packetConnection;
    boost::signals2::scoped_connection _eventConnection;
    std::shared_ptr<connector::SlotGate> _gate;
};

/// True when a received telegram is to be routed on the port: always off RF; on RF only
/// within the port's domain and, for an individually addressed L_Data.ind, when it is
/// addressed to the port's own individual address or to 0. Fails with the value library's
/// extraction error when "knx.rf_domain_address" holds no byte vector.
bool shouldRxRfTelegramRoute(std::shared_ptr<connector::Packet> packet, std::shared_ptr<connector::QueueConnector> port);

} // namespace tarvo::kernel
