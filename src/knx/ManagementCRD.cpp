#include "knx/ManagementCRD.h"

namespace tarvo {
namespace knx {

ManagementCRD::~ManagementCRD() = default;

} // namespace knx
} // namespace tarvo
