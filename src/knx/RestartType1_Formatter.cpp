/*
 * Registers the erase code ahead of the channel number, which sets their order.
 */
#include "knx/RestartType1_Formatter.h"

namespace tarvo {
namespace knx {

RestartType1_Formatter::RestartType1_Formatter()
{
    addFormatter(&eraseCode_);
    addFormatter(&channelNumber_);
}

RestartType1_Formatter::~RestartType1_Formatter() = default;

} // namespace knx
} // namespace tarvo
