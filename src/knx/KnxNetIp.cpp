#include "knx/KnxNetIp.h"

namespace tarvo {
namespace knx {

const char* const KnxNetIp::SystemSetupMulticastAddress = "224.0.23.12";

} // namespace knx
} // namespace tarvo
