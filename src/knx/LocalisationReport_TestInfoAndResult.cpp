/*
 * The constructor registers the leading byte before the channel number, so the order of
 * registration matches the layout.
 */
#include "knx/LocalisationReport_TestInfoAndResult.h"

namespace tarvo {
namespace knx {

LocalisationReport_TestInfoAndResult::LocalisationReport_TestInfoAndResult()
{
    addFormatter(&leading_);
    addFormatter(&channelNumber_);
}

LocalisationReport_TestInfoAndResult::~LocalisationReport_TestInfoAndResult() = default;

} // namespace knx
} // namespace tarvo
