#pragma once

namespace tarvo {
namespace knx {

class AbstractFrame;

/// The transport-layer services: each builder sets the address type and the TPCI fields of
/// its service and leaves everything else as it was. The caller sets the sequence number of
/// connected data, ACK and NACK frames and the destination of all but the broadcast.
void create_T_Data_Broadcast_PDU(AbstractFrame& frame);
void create_T_Data_Group_PDU(AbstractFrame& frame);
void create_T_Data_Individual_PDU(AbstractFrame& frame);
void create_T_Data_Connected_PDU(AbstractFrame& frame);
void create_T_Connect_PDU(AbstractFrame& frame);
void create_T_Disconnect_PDU(AbstractFrame& frame);
void create_T_ACK_PDU(AbstractFrame& frame);
void create_T_NACK_PDU(AbstractFrame& frame);

} // namespace knx
} // namespace tarvo
