#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// One bit of the layer set of a KNX interface (a single bit, never a combination).
class KnxLayer
{
public:
    KnxLayer() = delete;

    /// The name of the value, "Unknown" for every other value.
    static std::string getDescription(unsigned int value);
};

} // namespace knx
} // namespace tarvo
