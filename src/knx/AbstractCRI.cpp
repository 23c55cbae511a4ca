#include "knx/AbstractCRI.h"

namespace tarvo {
namespace knx {

AbstractCRI::~AbstractCRI() = default;

} // namespace knx
} // namespace tarvo
