#pragma once

#include "knx/cemi/TelegramView.h"

#include <memory>

namespace tarvo::kernel {

class ProtocolLayer;
class ProtocolPacket;

namespace tl {

class TransportLayerConnection;

/// What one cell of the state table works on: the record the event belongs to, the packet
/// being processed, the transport layer, and the packet's telegram (empty for a timer event,
/// absent when the layer closes its connections on stop).
struct ActionContext
{
    TransportLayerConnection& connection_;
    std::shared_ptr<ProtocolPacket> protocolPacket_;
    ProtocolLayer* protocolLayer_ = nullptr;
    knx::cemi::TelegramView* frame_ = nullptr;

    /// The members an action needs; Poco::NullPointerException naming the member when absent.
    ProtocolPacket& packet() const;
    ProtocolLayer& layer() const;
    knx::cemi::TelegramView& frame() const;
};

} // namespace tl
} // namespace tarvo::kernel
