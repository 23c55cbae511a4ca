/*
 * Turns the load state codes 0 to 4 into names by a lookup in a constant table kept in ascending
 * order.
 */
#include "knx/LoadState.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr CodeName kNames[] = {
    {0, "Unloaded"}, {1, "Loaded"}, {2, "Loading"}, {3, "Error"}, {4, "Unloading"},
};
TARVO_KNX_ASCENDING_TABLE(kNames);

} // namespace

std::string LoadState::getDescription(unsigned char value)
{
    return CodeTable::text(kNames, value, "Unknown");
}

} // namespace knx
} // namespace tarvo
