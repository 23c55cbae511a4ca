#pragma once

namespace tarvo {
namespace knx {

/// Application-layer service codes (10-bit APCIs).
class ApciCodes
{
public:
    ApciCodes() = delete;

    /// True when the low six bits of the APCI carry data (group values, ADC, memory and
    /// device descriptors). Only the low ten bits of the argument are examined.
    static bool isShortApci(unsigned short apci);
};

} // namespace knx
} // namespace tarvo
