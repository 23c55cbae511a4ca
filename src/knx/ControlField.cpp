/*
 * Splits the default octet into the separate bit fields on construction.
 */
#include "knx/ControlField.h"

namespace tarvo {
namespace knx {

ControlField::ControlField() : OctetFormatter(DefaultOctet)
{
    set(DefaultOctet);
}

ControlField::~ControlField() = default;

} // namespace knx
} // namespace tarvo
