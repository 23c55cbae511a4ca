#include "knx/emi2/PEI_Identify_Req.h"

namespace tarvo {
namespace knx {
namespace emi2 {

PEI_Identify_Req::PEI_Identify_Req()
{
    setMessageCode(Code);
}

PEI_Identify_Req::~PEI_Identify_Req() = default;

void PEI_Identify_Req::setDefaults()
{
    setMessageCode(Code);
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
