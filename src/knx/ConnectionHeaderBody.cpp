#include "knx/ConnectionHeaderBody.h"

namespace tarvo {
namespace knx {

ConnectionHeaderBody::ConnectionHeaderBody(std::uint16_t serviceTypeId) : KnxNetIpBody(serviceTypeId, serviceTypeId != 0)
{
    addFormatter(&connectionHeader_);
}

ConnectionHeaderBody::~ConnectionHeaderBody() = default;

} // namespace knx
} // namespace tarvo
