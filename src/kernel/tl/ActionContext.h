#pragma once

#include "knx/GenericTelegram.h"

#include <memory>

namespace tarvo::knx::cemi {
class Frame;
}

namespace tarvo::kernel {

class ProtocolLayer;
class ProtocolPacket;

namespace tl {

class TransportLayerConnection;

/// A cEMI telegram of any message code with a greedy payload: the view through which the
/// transport layer reads and writes the telegrams it handles.
using TelegramView = knx::GenericTelegram<knx::cemi::Frame, 0, true, false>;

/// What one cell of the state table works on: the record the event belongs to, the packet
/// being processed, the transport layer, and the packet's telegram (empty for a timer event,
/// absent when the layer closes its connections on stop).
struct ActionContext
{
    TransportLayerConnection& connection_;
    std::shared_ptr<ProtocolPacket> protocolPacket_;
    ProtocolLayer* protocolLayer_ = nullptr;
    TelegramView* frame_ = nullptr;

    /// The members an action needs; Poco::NullPointerException naming the member when absent.
    ProtocolPacket& packet() const;
    ProtocolLayer& layer() const;
    TelegramView& frame() const;
};

} // namespace tl
} // namespace tarvo::kernel
