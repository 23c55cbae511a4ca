#pragma once

#include "stack/core/KnxLayer.h"

#include <atomic>
#include <cstdint>

namespace tarvo::stack {

/// The transport layer for an interface that runs the cEMI local transport layer. Above it
/// everything is cEMI link-layer traffic: L_Data.req down, L_Data.con and L_Data.ind up. Below
/// it the interface takes T_Data_Individual.req / T_Data_Connected.req with cleared addresses
/// and hands back T_Data_Individual.ind / T_Data_Connected.ind without the peer's address.
///
/// Every L_Data.req is confirmed at once with a local L_Data.con. Connect and disconnect stay
/// here: they only set or clear the peer address that incoming indications are given as their
/// source. Packets of another protocol pass unchanged.
class LocalTransportLayer : public KnxLayer
{
public:
    LocalTransportLayer(unsigned int layerId, KnxStack& stack);
    ~LocalTransportLayer() override;

    void onDownFrame(std::shared_ptr<connector::Packet> packet) override;
    void onUpFrame(std::shared_ptr<connector::Packet> packet) override;

private:
    // Written on the sending thread, read on the port's receive thread.
    std::atomic<std::uint16_t> _peerAddress{0};
};

} // namespace tarvo::stack
