/*
 * Turns a run state value into text through a table of codes 0 to 5; a value such as 6 gives
 * "Unknown".
 */
#include "knx/RunState.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr CodeName kNames[] = {
    {0, "Halted"}, {1, "Running"}, {2, "Ready"}, {3, "Terminated"}, {4, "Starting"}, {5, "Shutting Down"},
};
TARVO_KNX_ASCENDING_TABLE(kNames);

} // namespace

std::string RunState::getDescription(unsigned char value)
{
    return CodeTable::text(kNames, value, "Unknown");
}

} // namespace knx
} // namespace tarvo
