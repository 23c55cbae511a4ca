/*
 * Appends the fields in their order in the message; all but reserved_ are inherited, yet this
 * constructor decides where they stand.
 */
#include "knx/WriteObjectLink_Function.h"

namespace tarvo {
namespace knx {

WriteObjectLink_Function::WriteObjectLink_Function() : AbstractObjectLinkFunction(2)
{
    addFormatter(&flags_);
    addFormatter(&reserved_);
    addFormatter(&serialNumber_);
    addFormatter(&groupAddress_);
    addFormatter(&groupObjectIndex_);
}

WriteObjectLink_Function::~WriteObjectLink_Function() = default;

} // namespace knx
} // namespace tarvo
