#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// The media-type word of a KNX interface: bit 1 TP, bit 2 PL, bit 4 RF, bit 5 IP.
class DPT_Media
{
public:
    DPT_Media() = delete;

    static bool isTpSupported(unsigned short media);
    static bool isPlSupported(unsigned short media);
    static bool isRfSupported(unsigned short media);
    static bool isIpSupported(unsigned short media);
    static unsigned short build(bool tp, bool pl, bool rf, bool ip);
    /// The supported media joined by ", " ("TP, RF"), or "none".
    static std::string getMediaString(unsigned short media);
};

} // namespace knx
} // namespace tarvo
