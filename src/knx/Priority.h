#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// The two-bit KNX telegram priority: 0 system, 1 normal, 2 urgent, 3 low.
class Priority
{
public:
    Priority() = delete;

    /// "System", "Normal", "Urgent"; every other value reads "Low".
    static std::string toString(int priority);
    /// Case-sensitive inverse of toString; every other text gives 3 (low).
    static int fromString(const std::string& text);
};

} // namespace knx
} // namespace tarvo
