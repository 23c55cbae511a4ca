/*
 * Turns a single layer code into its display text through a constant table.
 */
#include "knx/KnxLayer.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// Keep the entries in ascending code order. A combined mask such as 0x3 has no entry and so gives
// "Unknown".
constexpr CodeName kNames[] = {
    {0x1, "Link Layer"}, {0x2, "Busmon"}, {0x4, "Raw"}, {0x8, "Transport Layer"}, {0x10, "Application Layer"},
    {0x20, "Transport Layer Local"}, {0x8000, "None"}, {0x1000000, "Zandrel VEXO"},
};
TARVO_KNX_ASCENDING_TABLE(kNames);

} // namespace

std::string KnxLayer::getDescription(unsigned int value)
{
    return CodeTable::text(kNames, value, "Unknown");
}

} // namespace knx
} // namespace tarvo
