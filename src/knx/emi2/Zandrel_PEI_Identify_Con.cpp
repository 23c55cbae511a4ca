#include "knx/emi2/Zandrel_PEI_Identify_Con.h"

namespace tarvo {
namespace knx {
namespace emi2 {

Zandrel_PEI_Identify_Con::Zandrel_PEI_Identify_Con()
{
    addFormatter(&supportedEmiTypes_);
}

Zandrel_PEI_Identify_Con::~Zandrel_PEI_Identify_Con() = default;

} // namespace emi2
} // namespace knx
} // namespace tarvo
