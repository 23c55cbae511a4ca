#pragma once

#include <map>
#include <string>

namespace tarvo {
namespace knx {

/// Texts and feature tests of KNX mask versions (device descriptor type 0). The medium type
/// is in bits 15-12; 0xFFFF means the device does not disclose its mask ("Protected").
/// Feature tests are exact lists: masks of one family can answer differently.
class MaskVersion
{
public:
    MaskVersion() = delete;

    /// Programming mode kept in a property.
    static constexpr int ProgModeProperty = 1;
    /// Programming mode kept in memory.
    static constexpr int ProgModeMemory = 2;

    static std::string getDescription(unsigned int mask);
    static std::string getShortDescription(unsigned int mask);
    /// Adds (or replaces) every known mask with its short description.
    static void getMaskVersions(std::map<unsigned int, std::string>& masks);
    static unsigned int getMediumType(unsigned int mask);
    static std::string getMediumTypeString(unsigned int mediumType);
    static bool isRfDomainAddressSupported(unsigned int mask);
    static bool isPlDomainAddressSupported(unsigned int mask);
    static bool isErrorFlagSupported(unsigned int mask);
    static bool isAddressTableLengthSupported(unsigned int mask);
    /// 1 property, 2 memory, 0 when the mask does not tell.
    static int getProgModeRealisationType(unsigned int mask);
    static bool isAuthorizationSupported(unsigned int mask);
    static bool isVerifyModeSupported(unsigned int mask);
};

} // namespace knx
} // namespace tarvo
