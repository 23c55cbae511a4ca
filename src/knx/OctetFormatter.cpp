/*
 * Accepts every octet as valid and restores the default through the subclass's set().
 */
#include "knx/OctetFormatter.h"

namespace tarvo {
namespace knx {

OctetFormatter::~OctetFormatter() = default;

bool OctetFormatter::isValid() const
{
    return true;
}

void OctetFormatter::setDefaults()
{
    set(defaultOctet_);
}

} // namespace knx
} // namespace tarvo
