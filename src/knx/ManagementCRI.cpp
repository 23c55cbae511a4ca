#include "knx/ManagementCRI.h"

namespace tarvo {
namespace knx {

ManagementCRI::~ManagementCRI() = default;

} // namespace knx
} // namespace tarvo
