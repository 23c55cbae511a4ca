#include "knx/KnxLayer.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr CodeName kNames[] = {
    {0x1, "Link Layer"}, {0x2, "Busmon"}, {0x4, "Raw"}, {0x8, "Transport Layer"}, {0x10, "Application Layer"},
};
TARVO_KNX_ASCENDING_TABLE(kNames);

} // namespace

std::string KnxLayer::getDescription(unsigned int value)
{
    return CodeTable::text(kNames, value, "Unknown");
}

} // namespace knx
} // namespace tarvo
