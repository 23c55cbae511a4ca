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

// The two tables folded into one flag per service group (the APCI's high four bits), since
// every telegram's APCI is tested against them.
class ShortFormTable
{
public:
    constexpr ShortFormTable()
    {
        for (unsigned int group : kShortGroups)
            short_[group >> 6] = true;
        for (unsigned int group : kThreeBitGroups)
            threeBit_[group >> 6] = true;
    }

    constexpr bool isShort(unsigned int code) const
    {
        const unsigned int group = code >> 6;
        return short_[group] || (threeBit_[group] && (code & 0x38u) == 0);
    }

private:
    bool short_[16] = {};
    bool threeBit_[16] = {};
};

constexpr ShortFormTable ShortForms;

} // namespace

bool ApciCodes::isShortApci(unsigned short apci)
{
    const unsigned int code = apci & 0x3FFu;
    return ShortForms.isShort(code);
}

} // namespace knx
} // namespace tarvo
