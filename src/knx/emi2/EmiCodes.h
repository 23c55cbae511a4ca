#pragma once

#include "knx/EmiCodeSet.h"

namespace tarvo {
namespace knx {
namespace emi2 {

/// The message codes of the EMI2 interface form (they have no names of their own).
using EmiCodes = EmiCodeSet<EmiForm::Emi2>;

} // namespace emi2
} // namespace knx
} // namespace tarvo
