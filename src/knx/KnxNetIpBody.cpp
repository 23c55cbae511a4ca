#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

KnxNetIpBody::~KnxNetIpBody() = default;

} // namespace knx
} // namespace tarvo
