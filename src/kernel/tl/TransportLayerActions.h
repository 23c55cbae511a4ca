#pragma once

#include <cstdint>
#include <memory>

namespace tarvo::kernel {

class ProtocolPacket;

namespace tl {

struct ActionContext;

/// The actions that the cells of the transport layer's state table run, and their building
/// blocks. Actions talk to the peer (acknowledgements, repetitions, disconnects) and to the
/// user (confirmations, disconnect indications), and stop the current packet with a kernel
/// error where it must go no further. They never change the record's state: the table does.
class TransportLayerActions
{
public:
    TransportLayerActions() = delete;

    static void doNothing(ActionContext& context);
    /// 0x3003: the packet is consumed.
    static void ignorePacket(ActionContext& context);
    /// 0x3005.
    static void rejectPacket(ActionContext& context);
    /// 0x3004: a connected-data request for a connection that no longer exists is refused as
    /// disconnected; consuming it silently would tell its sender it had gone out.
    static void refuseDisconnected(ActionContext& context);
    static void connectToDestination(ActionContext& context);
    static void connectFromSource(ActionContext& context);
    static void sendDataConnected(ActionContext& context);
    static void repeatDataConnected(ActionContext& context);
    static void confirmDataConnected(ActionContext& context);
    static void acknowledgeDataConnected(ActionContext& context);
    static void sendAckRepeated(ActionContext& context);
    static void sendNackSequenceError(ActionContext& context);
    static void sendDisconnectIgnore(ActionContext& context);
    static void disconnectConfirmToUser(ActionContext& context);
    static void disconnectConfirmToUserIgnore(ActionContext& context);
    static void disconnectIndicationToUserIgnore(ActionContext& context);
    static void disconnectIndicationConfirmedIgnore(ActionContext& context);
    static void closeConnectionDisconnected(ActionContext& context);
    static void closeConnectionNoResponse(ActionContext& context);

    // Building blocks

    /// The error on the current packet, the transport layer as its owner.
    static void setPacketError(ActionContext& context, unsigned int code);
    /// A telegram packet towards the bus with the source's connection number and an empty
    /// KNX packet.
    static std::shared_ptr<ProtocolPacket> createTransportPacket(const ProtocolPacket& source);
    /// Through the layers below the transport layer; their failure stays on that packet.
    static void passPacketDown(ActionContext& context, const std::shared_ptr<ProtocolPacket>& packet);
    /// To the stack's user side, as if received.
    static void routePacketToUser(ActionContext& context, const std::shared_ptr<ProtocolPacket>& packet);
};

} // namespace tl
} // namespace tarvo::kernel
