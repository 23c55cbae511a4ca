/*
 * Converts priorities to names and back through one table, with low as the fallback in both
 * directions.
 */
#include "knx/Priority.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

constexpr int kLow = 3;
constexpr CodeName kNames[] = {{0, "System"}, {1, "Normal"}, {2, "Urgent"}, {kLow, "Low"}};
TARVO_KNX_ASCENDING_TABLE(kNames);

} // namespace

std::string Priority::toString(int priority)
{
    // A negative value becomes 3 before the cast to unsigned; 4 and above find no row.
    return CodeTable::text(kNames, priority < 0 ? kLow : static_cast<unsigned int>(priority), "Low");
}

int Priority::fromString(const std::string& text)
{
    for (const CodeName& entry : kNames)
        if (text == entry.text)
            return static_cast<int>(entry.code);
    return kLow;
}

} // namespace knx
} // namespace tarvo
