/*
 * Answers questions about message codes by looking them up in constant tables. One table holds the
 * names and also defines which codes are known; a short exclusion list then takes some of them out
 * of the valid set. The two group checks use lists of their own and do not consult the name table.
 */
#include "knx/cemi/EmiCodes.h"

#include "knx/CodeTable.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {
namespace cemi {

namespace {

// A row added here makes its code valid as well as named, unless the code is also put in
// kNamedButInvalid. Rows run in ascending code order, so a new one belongs at its numeric place.
constexpr CodeName kNames[] = {
    {0x10, "L-Raw.req"}, {0x11, "L-Data.req"}, {0x13, "L-Poll.req"}, {0x17, "L-SysBroadcast.req"},
    {0x20, "L-Service.ind"}, {0x21, "N-Data.req"}, {0x22, "N-GroupData.req"}, {0x25, "L-Poll.con"},
    {0x26, "L-SysBroadcast.con"}, {0x27, "N-SysBroadcast.req"}, {0x28, "L-SysBroadcast.ind"},
    {0x29, "L-Data.ind"}, {0x2B, "L-Busmon.ind"}, {0x2C, "N-Broadcast.req"}, {0x2D, "L-Raw.ind"},
    {0x2E, "L-Data.con"}, {0x2F, "L-Raw.con"}, {0x32, "T-DataGroup.req"}, {0x3A, "N-GroupData.ind"},
    {0x3E, "N-GroupData.con"}, {0x41, "T-DataConnected.req"}, {0x43, "T-Connect.req"},
    {0x44, "T-Disonnect.req"}, {0x45, "N-SysBroadcast.con"}, {0x47, "T-SysBroadcast.req"},
    {0x49, "N-Data.ind"}, {0x4A, "T-DataIndividual.req"}, {0x4B, "N-SysBroadcast.ind"},
    {0x4C, "T-DataBroadcast.req"}, {0x4D, "N-Broadcast.ind"}, {0x4E, "N-Data.con"},
    {0x4F, "N-Broadcast.con"}, {0x71, "U-FlagsWrite.req"}, {0x72, "A-GroupData.req"},
    {0x74, "U-ValueRead.req"}, {0x7A, "T-DataGroup.ind"}, {0x7C, "U-FlagsRead.req"},
    {0x7E, "T-DataGroup.con"}, {0x81, "M-UserDataCl.req"}, {0x82, "M-UserDataCo.req"},
    {0x83, "T-SysBroadcast.con"}, {0x85, "T-Connect.ind"}, {0x86, "T-Connect.con"},
    {0x87, "T-Disonnect.ind"}, {0x88, "T-Disonnect.con"}, {0x89, "T-DataConnected.ind"},
    {0x8B, "T-SysBroadcast.ind"}, {0x8D, "T-DataBroadcast.ind"}, {0x8E, "T-DataConnected.con"},
    {0x8F, "T-DataBroadcast.con"}, {0x94, "T-DataIndividual.ind"}, {0x9C, "T-DataIndividual.con"},
    {0xA6, "PC-SetValue.req"}, {0xA7, "PEI-Identify.req"}, {0xA8, "PEI-Identify.con"},
    {0xA9, "PEI-Switch.req"}, {0xAB, "PC-GetValue.con"}, {0xAC, "PC-GetValue.req"},
    {0xD1, "M-UserDataCo.con"}, {0xD2, "M-UserDataCo.ind"}, {0xD5, "M-Connect.ind"},
    {0xD7, "M-Disconnect.ind"}, {0xD9, "M-UserDataCl.ind"}, {0xDE, "M-UserDataCl.con"},
    {0xE4, "U-ValueRead.con"}, {0xE7, "U-Event.ind"}, {0xEA, "A-GroupData.ind"},
    {0xEC, "U-FlagsRead.con"}, {0xEE, "A-GroupData.con"}, {0xF0, "M-Reset.ind"}, {0xF1, "M-Reset.req"},
    {0xF5, "M-PropWrite.con"}, {0xF6, "M-PropWrite.req"}, {0xF7, "M-PropInfo.ind"},
    {0xF8, "M-FuncPropCommand.req"}, {0xF9, "M-FuncPropStateRead.req"},
    {0xFA, "M-FuncPropCommand.con"}, {0xFB, "M-PropRead.con"}, {0xFC, "M-PropRead.req"},
};
TARVO_KNX_ASCENDING_TABLE(kNames);

// Named transport-layer confirmations that are not valid cEMI codes.
constexpr unsigned int kNamedButInvalid[] = {0x86, 0x88, 0x8E, 0x8F};
constexpr unsigned int kLocalTransportLayer[] = {0x41, 0x4A, 0x89, 0x94};
// Listed one by one because the codes are not contiguous: 0xF2 to 0xF4 are neither here nor in
// kNames.
constexpr unsigned int kLocalManagement[] = {0xF0, 0xF1, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC};

} // namespace

bool EmiCodes::isValid(unsigned int code)
{
    // Examples: 0x11 is named and not excluded, so it is valid; 0x86 is named but excluded; 0x12
    // has no row. The last two are both invalid.
    return CodeTable::contains(CodeSpan<CodeName>(kNames), code)
        && !CodeTable::contains(CodeSpan<unsigned int>(kNamedButInvalid), code);
}

void EmiCodes::validate(unsigned int code)
{
    // The 0 is Poco's own exception code; the rejected message code is not reported in the
    // exception.
    if (!isValid(code))
        throw Poco::InvalidArgumentException("Invalid cEMI code", 0);
}

bool EmiCodes::isLocalTransportLayer(unsigned int code)
{
    return CodeTable::contains(CodeSpan<unsigned int>(kLocalTransportLayer), code);
}

bool EmiCodes::isLocalManagement(unsigned int code)
{
    return CodeTable::contains(CodeSpan<unsigned int>(kLocalManagement), code);
}

std::string EmiCodes::getDescription(unsigned int code)
{
    // A name does not prove validity: 0x86 gives "T-Connect.con" although isValid() refuses it.
    return CodeTable::text(kNames, code, "Unknown");
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
