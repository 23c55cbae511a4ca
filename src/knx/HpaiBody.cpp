/*
 * Makes the endpoint the first child, after the base constructor has stored the service type.
 */
#include "knx/HpaiBody.h"

namespace tarvo {
namespace knx {

HpaiBody::HpaiBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId)
{
    addFormatter(&hpai_);
}

HpaiBody::~HpaiBody() = default;

} // namespace knx
} // namespace tarvo
