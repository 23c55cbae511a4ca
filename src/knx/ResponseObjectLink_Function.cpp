/*
 * Registers four fields inherited from the abstract base, declaring none of its own; the order of
 * the calls sets the field order.
 */
#include "knx/ResponseObjectLink_Function.h"

namespace tarvo {
namespace knx {

ResponseObjectLink_Function::ResponseObjectLink_Function() : AbstractObjectLinkFunction(1)
{
    addFormatter(&flags_);
    addFormatter(&serialNumber_);
    addFormatter(&groupAddress_);
    addFormatter(&groupObjectIndex_);
}

ResponseObjectLink_Function::~ResponseObjectLink_Function() = default;

} // namespace knx
} // namespace tarvo
