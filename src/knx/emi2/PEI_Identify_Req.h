#pragma once

#include "knx/BaseTelegramFormatter.h"

namespace tarvo {
namespace knx {
namespace emi2 {

/// PEI identification request: the message code 0xA7 alone.
class PEI_Identify_Req : public BaseTelegramFormatter
{
public:
    static constexpr std::uint8_t Code = 0xA7;

    PEI_Identify_Req();
    ~PEI_Identify_Req() override;

    void setDefaults() override;
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
