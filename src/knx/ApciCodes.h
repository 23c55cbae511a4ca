#pragma once

#include <iterator>

namespace tarvo {
namespace knx {

namespace apci_groups {

// Service groups (APCI with the low six bits cleared) whose low six bits are all data.
inline constexpr unsigned int Short[] = {0x040, 0x080, 0x200, 0x240, 0x280, 0x300, 0x340};
// Groups that carry data in the low three bits only (A_ADC_Read, A_ADC_Response).
inline constexpr unsigned int ThreeBit[] = {0x180, 0x1C0};

// One bit per service group (the APCI's high four bits).
constexpr unsigned int bits(const unsigned int* first, const unsigned int* last)
{
    unsigned int mask = 0;
    for (; first != last; ++first)
        mask |= 1u << (*first >> 6);
    return mask;
}

inline constexpr unsigned int ShortBits = bits(std::begin(Short), std::end(Short));
inline constexpr unsigned int ThreeBitBits = bits(std::begin(ThreeBit), std::end(ThreeBit));

} // namespace apci_groups

/// Application-layer service codes (10-bit APCIs).
class ApciCodes
{
public:
    ApciCodes() = delete;

    /// True when the low six bits of the APCI carry data (group values, ADC, memory and
    /// device descriptors). Only the low ten bits of the argument are examined. Inline, as
    /// every telegram's APCI is tested.
    static constexpr bool isShortApci(unsigned short apci)
    {
        const unsigned int code = apci & 0x3FFu;
        const unsigned int group = code >> 6;
        return (apci_groups::ShortBits >> group & 1u) != 0 ||
               ((apci_groups::ThreeBitBits >> group & 1u) != 0 && (code & 0x38u) == 0);
    }
};

} // namespace knx
} // namespace tarvo
