/*
 * Registers the 8-bit error code ahead of the 16-bit process time, which sets their order.
 */
#include "knx/RestartType1_Response_Formatter.h"

namespace tarvo {
namespace knx {

RestartType1_Response_Formatter::RestartType1_Response_Formatter()
{
    addFormatter(&errorCode_);
    addFormatter(&processTime_);
}

RestartType1_Response_Formatter::~RestartType1_Response_Formatter() = default;

} // namespace knx
} // namespace tarvo
