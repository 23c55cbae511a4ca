/*
 * Appends the return code and then the data to the common head; data_ must stay last because it
 * takes every remaining byte on a read.
 */
#include "knx/cemi/M_FuncProp_Con.h"

#include "knx/MPropError.h"

namespace tarvo {
namespace knx {
namespace cemi {

M_FuncProp_Con::M_FuncProp_Con()
{
    addFormatter(&returnCode_);
    addFormatter(&data_);
}

M_FuncProp_Con::~M_FuncProp_Con() = default;

std::string M_FuncProp_Con::getErrorString() const
{
    return MPropError::getDescription(getReturnCode());
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
