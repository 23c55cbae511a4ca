/*
 * Puts the endpoint field in front of an inherited description body.
 */
#include "knx/SearchResponseBody.h"

namespace tarvo {
namespace knx {

SearchResponseBody::SearchResponseBody() : DeviceDescriptionBody(ServiceType)
{
    // Position 0 is explicit because the base constructor has already run.
    insertFormatter(&hpai_, 0);
}

SearchResponseBody::~SearchResponseBody() = default;

} // namespace knx
} // namespace tarvo
