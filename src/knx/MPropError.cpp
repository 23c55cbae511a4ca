/*
 * Translates property error codes into a long or a short text. Both methods search the same
 * constant table and differ in the column they return and in the fallback text, which carries the
 * number of the code.
 */
#include "knx/MPropError.h"

#include "knx/CodeTable.h"

#include <fmt/format.h>

namespace tarvo {
namespace knx {

namespace {

// Keep the rows in ascending code order, and give a new code both of its texts.
constexpr CodeNames kErrors[] = {
    {0, "Unspecified error", "Unspecified"},
    {1, "Out of range", "OutRange"},
    {2, "Out of max. range", "OutMax"},
    {3, "Out of min. range", "OutMin"},
    {4, "Memory error", "Memory"},
    {5, "Read only", "ReadOnly"},
    {6, "Command not valid or not supported", "CmdInvalid"},
    {7, "Property not exist", "PropNotExist"},
    {8, "Type conflict", "TypeConflict"},
    {9, "Property index range error", "PropIdxRange"},
    {10, "Value temporarily not writable", "ValueTempNotWriteable"},
};
TARVO_KNX_ASCENDING_TABLE(kErrors);

} // namespace

std::string MPropError::getDescription(unsigned char code)
{
    // Code 11 has no row, for example, and so gives "Unknown error (11)".
    const CodeNames* entry = CodeTable::find(CodeSpan<CodeNames>(kErrors), code);
    return entry != nullptr ? entry->description : fmt::format("Unknown error ({})", static_cast<unsigned int>(code));
}

std::string MPropError::getShortDescription(unsigned char code)
{
    const CodeNames* entry = CodeTable::find(CodeSpan<CodeNames>(kErrors), code);
    return entry != nullptr ? entry->shortDescription : fmt::format("Unknown ({})", static_cast<unsigned int>(code));
}

} // namespace knx
} // namespace tarvo
