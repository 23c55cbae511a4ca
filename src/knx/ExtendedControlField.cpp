#include "knx/ExtendedControlField.h"

namespace tarvo {
namespace knx {

ExtendedControlField::~ExtendedControlField() = default;

} // namespace knx
} // namespace tarvo
