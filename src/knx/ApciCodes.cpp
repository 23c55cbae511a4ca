#include "knx/ApciCodes.h"

#include "knx/CodeTable.h"

namespace tarvo {
namespace knx {

namespace {

// Service groups (APCI with the low six bits cleared) whose low six bits are all data.
constexpr unsigned int kShortGroups[] = {0x040, 0x080, 0x200, 0x240, 0x280, 0x300, 0x340};
TARVO_KNX_ASCENDING_TABLE(kShortGroups);
// Groups that carry data in the low three bits only (A_ADC_Read, A_ADC_Response).
constexpr unsigned int kThreeBitGroups[] = {0x180, 0x1C0};
TARVO_KNX_ASCENDING_TABLE(kThreeBitGroups);

} // namespace

bool ApciCodes::isShortApci(unsigned short apci)
{
    const unsigned int code = apci & 0x3FFu;
    const unsigned int group = code & ~0x3Fu;
    if (CodeTable::contains(CodeSpan<unsigned int>(kShortGroups), group))
        return true;
    return CodeTable::contains(CodeSpan<unsigned int>(kThreeBitGroups), group) && (code & 0x38u) == 0;
}

} // namespace knx
} // namespace tarvo
