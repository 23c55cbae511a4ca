/*
 * Describes a state octet by naming its two low bits from a table and then appending one text per
 * flag bit.
 */
#include "frame/vexo/VexoDatapointState.h"

#include "frame/vexo/BitTexts.h"
#include "knx/CodeTable.h"

namespace tarvo::frame::vexo {

namespace {

constexpr knx::CodeName TransmissionStates[] = {{0, "Idle/Ok"}, {1, "Idle/Error"}, {2, "InProgress"}, {3, "Request"}};
TARVO_KNX_ASCENDING_TABLE(TransmissionStates);

constexpr BitText StateBits[] = {
    {0x04, " DataRequest=", " DataRequest", " Idle/Response"},
    {0x08, " Update=", " Updated", " NotUpdated"},
    {0x10, " Valid=", " Valid", " Invalid"},
};

} // namespace

std::string VexoDatapointState::getTransmissionStatusDescription(unsigned char status)
{
    // The fallback serves direct callers: getDescription masks the status to 0 to 3, and each of
    // those has a row.
    return knx::CodeTable::text(TransmissionStates, status, "<invalid>");
}

std::string VexoDatapointState::getDescription(unsigned char state)
{
    // For 0x12 the mask leaves 2, "InProgress".
    std::string text = "Transmission=" + getTransmissionStatusDescription(state & 0x03);
    appendBitTexts(text, state, StateBits);
    return text;
}

} // namespace tarvo::frame::vexo
