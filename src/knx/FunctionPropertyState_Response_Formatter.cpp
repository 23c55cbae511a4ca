#include "knx/FunctionPropertyState_Response_Formatter.h"

namespace tarvo {
namespace knx {

FunctionPropertyState_Response_Formatter::FunctionPropertyState_Response_Formatter()
{
    // Between the property id and the data tail.
    insertFormatter(&returnCode_, 2);
}

FunctionPropertyState_Response_Formatter::~FunctionPropertyState_Response_Formatter() = default;

} // namespace knx
} // namespace tarvo
