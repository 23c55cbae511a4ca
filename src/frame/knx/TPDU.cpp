/*
 * Encodes and tests the transport control octet by table: each kind has a row of field values, and
 * setTpduKind and isTpduKind walk the same list of fields over that row. The row order is checked
 * at compile time because tpduPattern uses the kind as an index.
 */
#include "frame/knx/TPDU.h"

#include "frame/FrameException.h"

namespace tarvo::frame::knx {

namespace {

constexpr std::int8_t K = TpduPattern::Kept;
constexpr std::int8_t G = TpduPattern::Given;

// In the order of TpduKind: data control flag, numbered, sequence number, control data.
constexpr TpduPattern Patterns[] = {
    {TpduKind::DataBroadcast, 0, 0, 0, K},
    {TpduKind::DataSystemBroadcast, 0, 0, 0, K},
    {TpduKind::DataGroup, 0, 0, 0, K},
    {TpduKind::DataTagGroup, 0, 0, 1, K},
    {TpduKind::DataIndividual, 0, 0, 0, K},
    {TpduKind::DataConnected, 0, 1, G, K},
    {TpduKind::Connect, 1, 0, 0, 0},
    {TpduKind::Disconnect, 1, 0, 0, 1},
    {TpduKind::Ack, 1, 1, G, 2},
    {TpduKind::Nack, 1, 1, G, 3},
};

constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < sizeof(Patterns) / sizeof(Patterns[0]); ++i)
        if (static_cast<std::size_t>(Patterns[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "one pattern per kind, in the order of TpduKind");

// Ties a TPDU field to the pattern member that holds its value, so that writing and testing cover
// the same fields.
struct PatternField
{
    const FieldDescriptor& field;
    std::int8_t TpduPattern::*value;
};

const PatternField PatternFields[] = {
    {TPDU::DataControlFlag, &TpduPattern::dataControlFlag},
    {TPDU::Numbered, &TpduPattern::numbered},
    {TPDU::SeqNo, &TpduPattern::seqNo},
    {TPDU::ControlData, &TpduPattern::controlData},
};

} // namespace

const TpduPattern& tpduPattern(TpduKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    // A kind cast from a number beyond the table throws here, before setTpduKind has written a
    // field.
    if (index >= sizeof(Patterns) / sizeof(Patterns[0]))
        throw InvalidRangeException(FrameErrorInvalidRange);
    return Patterns[index];
}

// Ack with seqNo 5 gives 0x80 + 0x40 + (5 << 2) + 2 = 0xD6. Data kinds leave bits 1-0 alone, as
// the APCI owns them.
void setTpduKind(TPDU& tpdu, TpduKind kind, std::uint8_t seqNo)
{
    const TpduPattern& pattern = tpduPattern(kind);
    for (const PatternField& p : PatternFields)
    {
        const std::int8_t value = pattern.*p.value;
        if (value == TpduPattern::Given)
            FrameCodec::writeNumber(tpdu, p.field, seqNo);
        else if (value != TpduPattern::Kept)
            FrameCodec::writeNumber(tpdu, p.field, static_cast<std::uint32_t>(value));
    }
}

bool isTpduKind(const TPDU& tpdu, TpduKind kind)
{
    const TpduPattern& pattern = tpduPattern(kind);
    for (const PatternField& p : PatternFields)
    {
        const std::int8_t value = pattern.*p.value;
        // Given and Kept are negative and so not compared: an Ack matches whatever its sequence
        // number.
        if (value >= 0 && FrameCodec::readNumber(tpdu, p.field) != static_cast<std::uint32_t>(value))
            return false;
    }
    return true;
}

} // namespace tarvo::frame::knx
