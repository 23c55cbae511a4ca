#include "knx/AbstractCRD.h"

namespace tarvo {
namespace knx {

AbstractCRD::~AbstractCRD() = default;

} // namespace knx
} // namespace tarvo
