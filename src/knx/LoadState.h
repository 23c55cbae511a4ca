#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// State of a KNX load procedure.
class LoadState
{
public:
    LoadState() = delete;

    /// The name of the value, "Unknown" for every other value.
    static std::string getDescription(unsigned char value);
};

} // namespace knx
} // namespace tarvo
