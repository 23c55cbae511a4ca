#include "knx/cemi/M_FuncProp.h"

namespace tarvo {
namespace knx {
namespace cemi {

M_FuncProp::M_FuncProp()
{
    addFormatter(&objectType_);
    addFormatter(&objectInstance_);
    addFormatter(&propertyId_);
}

M_FuncProp::~M_FuncProp() = default;

} // namespace cemi
} // namespace knx
} // namespace tarvo
