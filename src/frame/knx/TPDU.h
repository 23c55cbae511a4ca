#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The octet with the transport-layer control information (TPCI) in front of the APDU. In a
/// data PDU its bits 1-0 are the APCI's high bits; in a control PDU they are the control code
/// (0 connect, 1 disconnect, 2 acknowledge, 3 negative acknowledge).
class TPDU final : public FrameView<TPDU>
{
public:
    static constexpr FieldDescriptor DataControlFlag = bits("data_control_flag", 0, 7, 1);
    static constexpr FieldDescriptor Numbered = bits("numbered", 0, 6, 1);
    static constexpr FieldDescriptor SeqNo = bits("seq_no", 0, 5, 4);
    static constexpr FieldDescriptor ControlData = bits("control_data", 0, 1, 2);
    static constexpr FieldDescriptor Fields[] = {DataControlFlag, Numbered, SeqNo, ControlData};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("TPDU", "knx", ApciForm::None, 0, 1, Fields);

    using FrameView::FrameView;

    /// 0 data PDU, 1 control PDU.
    std::uint8_t getDataControlFlag() const { return readField<DataControlFlag>(); }
    void setDataControlFlag(std::uint8_t flag) { writeField<DataControlFlag>(flag); }
    std::uint8_t getNumbered() const { return readField<Numbered>(); }
    void setNumbered(std::uint8_t flag) { writeField<Numbered>(flag); }
    std::uint8_t getSeqNo() const { return readField<SeqNo>(); }
    void setSeqNo(std::uint8_t number) { writeField<SeqNo>(number); }
    std::uint8_t getControlData() const { return readField<ControlData>(); }
    void setControlData(std::uint8_t data) { writeField<ControlData>(data); }
};

/// The transport-layer PDU kinds. Broadcast, system broadcast, group and individual data share
/// one TPCI pattern; the link frame tells them apart.
enum class TpduKind : std::uint8_t
{
    DataBroadcast,
    DataSystemBroadcast,
    DataGroup,
    DataTagGroup,
    DataIndividual,
    DataConnected,
    Connect,
    Disconnect,
    Ack,
    Nack
};

/// The TPCI pattern of one kind: per field a value, TpduPattern::Given (the caller's sequence
/// number) or TpduPattern::Kept (neither written nor tested). Setting a kind writes the values
/// and the given sequence number; testing for it compares the fields with a value only.
struct TpduPattern
{
    static constexpr std::int8_t Kept = -1;
    static constexpr std::int8_t Given = -2;

    TpduKind kind;
    std::int8_t dataControlFlag;
    std::int8_t numbered;
    std::int8_t seqNo;
    std::int8_t controlData;
};

/// The pattern of a kind, from the one table of the ten kinds.
const TpduPattern& tpduPattern(TpduKind kind);
/// Writes the kind's pattern into tpdu; seqNo is used by the numbered kinds only.
void setTpduKind(TPDU& tpdu, TpduKind kind, std::uint8_t seqNo = 0);
/// True when every field to which the kind's pattern gives a value holds that value.
bool isTpduKind(const TPDU& tpdu, TpduKind kind);

// The named forms of setTpduKind and isTpduKind. The tests of broadcast, system broadcast, group
// and individual data need the link frame beside the TPDU.
inline void set_T_DATA_BROADCAST_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::DataBroadcast); }
inline void set_T_DATA_SYSTEM_BROADCAST_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::DataSystemBroadcast); }
inline void set_T_DATA_GROUP_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::DataGroup); }
inline void set_T_DATA_TAG_GROUP_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::DataTagGroup); }
inline void set_T_DATA_INDIVIDUAL_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::DataIndividual); }
inline void set_T_DATA_CONNECTED_PDU(TPDU& tpdu, std::uint8_t seqNo) { setTpduKind(tpdu, TpduKind::DataConnected, seqNo); }
inline void set_T_CONNECT_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::Connect); }
inline void set_T_DISCONNECT_PDU(TPDU& tpdu) { setTpduKind(tpdu, TpduKind::Disconnect); }
inline void set_T_ACK_PDU(TPDU& tpdu, std::uint8_t seqNo) { setTpduKind(tpdu, TpduKind::Ack, seqNo); }
inline void set_T_NACK_PDU(TPDU& tpdu, std::uint8_t seqNo) { setTpduKind(tpdu, TpduKind::Nack, seqNo); }

inline bool is_T_DATA_TAG_GROUP_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::DataTagGroup); }
inline bool is_T_DATA_CONNECTED_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::DataConnected); }
inline bool is_T_CONNECT_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::Connect); }
inline bool is_T_DISCONNECT_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::Disconnect); }
inline bool is_T_ACK_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::Ack); }
inline bool is_T_NACK_PDU(const TPDU& tpdu) { return isTpduKind(tpdu, TpduKind::Nack); }

} // namespace tarvo::frame::knx
