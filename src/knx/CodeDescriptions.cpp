/*
 * Turns KNX codes into texts by exact lookup in constant tables. Each overload widens its
 * enumeration value with codeOf() and passes it to CodeTable with the table of that type, and a
 * code without an entry gives "Unknown". The ascending check after each table runs at compile
 * time, so a duplicate or misplaced code stops the build.
 */
#include "knx/CodeDescriptions.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// Columns are code, long text and short text. 0x00 and 0x20 share the short text "Success", so a
// short text does not identify its code.
constexpr CodeNames kReturnCodes[] = {
    {0x00, "Success", "Success"},
    {0x20, "Update success", "Success"},
    {0xA0, "Invalid update command", "InvalidCommand"},
    {0xF1, "Memory error", "Memory"},
    {0xF2, "Command invalid", "CmdInvalid"},
    {0xF3, "Command impossible", "CmdImpossible"},
    {0xF4, "Device capabilities", "Capabilities"},
    {0xF5, "Data overflow", "Overflow"},
    {0xF6, "Out of MinRange", "OutMin"},
    {0xF7, "Out of MaxRange", "OutMax"},
    {0xF8, "Void data", "VoidData"},
    {0xF9, "Temporarily not available", "TempNotAvailable"},
    {0xFA, "Write only", "WriteOnly"},
    {0xFB, "Read only", "ReadOnly"},
    {0xFC, "Access denied", "AccessDenied"},
    {0xFD, "Void address", "VoidAddr"},
    {0xFE, "Type conflict", "TypeConflict"},
    {0xFF, "Error", "Error"},
};
TARVO_KNX_ASCENDING_TABLE(kReturnCodes);

// The bound is inclusive: 0x60 is negative and 0x5F is not.
constexpr unsigned int kFirstNegativeReturnCode = 0x60;

constexpr CodeNames kRestartErrors[] = {
    {0, "Success", "Success"},
    {1, "Access denied", "Access"},
    {2, "Unsupported erase code", "Unsupp"},
    {3, "Invalid channel number", "ChNum"},
};
TARVO_KNX_ASCENDING_TABLE(kRestartErrors);

// One text per code, so this table goes through CodeTable::text() and has no short form.
constexpr CodeName kInterfaceFeatures[] = {
    {1, "SuppEmiType"}, {2, "DevDesc"}, {3, "ConnState"}, {4, "ManCode"},
    {5, "EmiType"}, {6, "InterfaceIndividualAddress"}, {7, "MaxApduLength"}, {8, "EnableFeatureInfo"},
};
TARVO_KNX_ASCENDING_TABLE(kInterfaceFeatures);

constexpr CodeName kHostProtocols[] = {{1, "IPv4 UDP"}, {2, "IPv4 TCP"}};
TARVO_KNX_ASCENDING_TABLE(kHostProtocols);

// Gaps between codes are allowed: 0x0532 has no entry and reads as "Unknown".
constexpr CodeName kServiceTypes[] = {
    {0x0201, "Search.req"}, {0x0202, "Search.res"}, {0x0203, "Description.req"},
    {0x0204, "Description.res"}, {0x0205, "Connect.req"}, {0x0206, "Connect.res"},
    {0x0207, "ConnState.req"}, {0x0208, "ConnState.res"}, {0x0209, "Disconnect.req"},
    {0x020A, "Disconnect.res"}, {0x020B, "ExtSearch.req"}, {0x020C, "ExtSearch.res"},
    {0x0310, "DevConfig.req"}, {0x0311, "DevConfig.ack"}, {0x0420, "Tunneling.req"},
    {0x0421, "Tunneling.ack"}, {0x0422, "TunnFeature.get"}, {0x0423, "TunnFeature.res"},
    {0x0424, "TunnFeature.set"}, {0x0425, "TunnFeature.info"}, {0x0530, "Routing.ind"},
    {0x0531, "RoutingLost"}, {0x0533, "RoutingSysBroadcast"}, {0x0950, "SecureWrapper"},
    {0x0951, "Session.req"}, {0x0952, "Session.res"}, {0x0953, "SessionAuth"},
    {0x0954, "SessionStatus"}, {0x0955, "TimerNotify"},
};
TARVO_KNX_ASCENDING_TABLE(kServiceTypes);

// The tables are keyed by unsigned int, and a scoped enumeration does not convert to it
// implicitly.
template <typename E>
constexpr unsigned int codeOf(E value)
{
    return static_cast<unsigned int>(value);
}

} // namespace

std::string getDescription(ReturnCode code)
{
    return CodeTable::description(kReturnCodes, codeOf(code), "Unknown");
}

std::string getShortDescription(ReturnCode code)
{
    return CodeTable::shortDescription(kReturnCodes, codeOf(code), "Unknown");
}

// Compares against the bound without consulting kReturnCodes, so a code without a text is
// classified too: 0x70 is described as "Unknown" yet counts as negative, while 0x20 does not.
bool isNegativeReturnCode(ReturnCode code)
{
    return codeOf(code) >= kFirstNegativeReturnCode;
}

std::string getDescription(RestartType1_ErrorCode code)
{
    return CodeTable::description(kRestartErrors, codeOf(code), "Unknown");
}

std::string getShortDescription(RestartType1_ErrorCode code)
{
    return CodeTable::shortDescription(kRestartErrors, codeOf(code), "Unknown");
}

std::string getDescription(InterfaceFeatures feature)
{
    return CodeTable::text(kInterfaceFeatures, codeOf(feature), "Unknown");
}

std::string getDescription(HostProtocol protocol)
{
    return CodeTable::text(kHostProtocols, codeOf(protocol), "Unknown");
}

std::string getDescription(ServiceType type)
{
    return CodeTable::text(kServiceTypes, codeOf(type), "Unknown");
}

} // namespace knx
} // namespace tarvo
