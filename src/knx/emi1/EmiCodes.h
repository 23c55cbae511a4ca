#pragma once

#include "knx/EmiCodeSet.h"

namespace tarvo {
namespace knx {
namespace emi1 {

/// The message codes of the EMI1 interface form (they have no names of their own).
using EmiCodes = EmiCodeSet<EmiForm::Emi1>;

} // namespace emi1
} // namespace knx
} // namespace tarvo
