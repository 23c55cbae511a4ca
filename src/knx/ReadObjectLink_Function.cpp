/*
 * Registers the three member fields with the base formatter; the order of the calls sets the field
 * order.
 */
#include "knx/ReadObjectLink_Function.h"

namespace tarvo {
namespace knx {

ReadObjectLink_Function::ReadObjectLink_Function()
{
    addFormatter(&code_);
    addFormatter(&groupObjectIndex_);
    addFormatter(&iterator_);
}

ReadObjectLink_Function::~ReadObjectLink_Function() = default;

} // namespace knx
} // namespace tarvo
