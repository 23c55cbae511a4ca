#include "knx/DataAckBody.h"

namespace tarvo {
namespace knx {

DataAckBody::~DataAckBody() = default;

} // namespace knx
} // namespace tarvo
