/*
 * Turns interface object type numbers into long or short texts. The long form tries the maker's
 * table, then the user range above 5000, then the standard table; the short form skips the first
 * step. Standard numbers with no row, such as 5 or 12, end in the caller's default text.
 */
#include "knx/KnxObjectType.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr CodeNames kObjectTypes[] = {
    {0, "Device Object", "Dev"},
    {1, "Address Table Object", "Addr"},
    {2, "Association Table Object", "Assoc"},
    {3, "Application 1 Object", "App1"},
    {4, "Application 2 Object", "App2"},
    {6, "Router Object", "Rout"},
    {7, "LTE Address Routing Table Object", "LTE"},
    {8, "cEMI Server Object", "cEMI"},
    {9, "Group Object Table Object", "GrpObj"},
    {10, "Polling Master Object", "Poll"},
    {11, "KNXnet/IP Parameter Object", "IP"},
    {13, "File Server Object", "File"},
    {14, "E-Mode Channel Object", "EModeCh"},
    {15, "Adjusted E-Mode Channel Object", "AdjEModeCh"},
    {16, "Text Catalogue Object", "Txt"},
    {17, "Security Object", "Sec"},
    {18, "E-Mode Device Object", "EModeDev"},
    {19, "RF Medium Object", "RF"},
};
TARVO_KNX_ASCENDING_TABLE(kObjectTypes);

// The maker's own object types; only the long description knows them.
constexpr CodeName kMakerObjectTypes[] = {
    {30001, "Xevra Korvala Name"}, {30002, "Xevra Korvala Data"}, {30003, "Xevra Korvala Type"},
};
TARVO_KNX_ASCENDING_TABLE(kMakerObjectTypes);

// Inclusive: 5000 itself still goes to the standard table, 5001 is a user type.
constexpr unsigned int kLastStandardObjectType = 5000;

} // namespace

std::string KnxObjectType::getDescription(unsigned int objectType, const std::string& defaultText)
{
    // Has to precede the range test: 30001 lies above 5000 and would otherwise come out as User
    // Object.
    if (const CodeName* maker = CodeTable::find(CodeSpan<CodeName>(kMakerObjectTypes), objectType))
        return maker->text;
    if (objectType > kLastStandardObjectType)
        return "User Object";
    return CodeTable::description(kObjectTypes, objectType, defaultText);
}

std::string KnxObjectType::getShortDescription(unsigned int objectType, const std::string& defaultText)
{
    // The maker's types get no special case here, so 30001 yields User.
    if (objectType > kLastStandardObjectType)
        return "User";
    return CodeTable::shortDescription(kObjectTypes, objectType, defaultText);
}

} // namespace knx
} // namespace tarvo
