#include "knx/DataRequestBody.h"

namespace tarvo {
namespace knx {

DataRequestBody::DataRequestBody(std::uint16_t serviceTypeId) : ConnectionHeaderBody(serviceTypeId)
{
    addFormatter(&telegram_);
}

DataRequestBody::~DataRequestBody() = default;

} // namespace knx
} // namespace tarvo
