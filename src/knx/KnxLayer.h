#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// One bit of the layer set of a KNX interface (a single bit, never a combination).
class KnxLayer
{
public:
    /// The layer codes a KNX port selects and reports (a set of them is a bit mask).
    enum Code : unsigned int
    {
        LinkLayer = 0x1,
        Busmonitor = 0x2,
        Raw = 0x4,
        LocalTransportLayer = 0x20,
        None = 0x8000,
        ObjectServer = 0x1000000
    };

    KnxLayer() = delete;

    /// The name of the value, "Unknown" for every other value.
    static std::string getDescription(unsigned int value);
};

} // namespace knx
} // namespace tarvo
