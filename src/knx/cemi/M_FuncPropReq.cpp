#include "knx/cemi/M_FuncPropReq.h"

namespace tarvo {
namespace knx {
namespace cemi {

M_FuncPropReq::M_FuncPropReq()
{
    addFormatter(&data_);
}

M_FuncPropReq::~M_FuncPropReq() = default;

} // namespace cemi
} // namespace knx
} // namespace tarvo
