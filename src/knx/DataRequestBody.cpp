#include "knx/DataRequestBody.h"

namespace tarvo {
namespace knx {

DataRequestBody::DataRequestBody(std::uint16_t serviceTypeId) : ConnectionHeaderBody(serviceTypeId)
{
    addFormatter(&telegram_);
}

DataRequestBody::~DataRequestBody() = default;

std::uint64_t DataRequestBody::readImpl(const Buffer& buffer)
{
    if (!isAppendOnly())
        return Formatter::readImpl(buffer);
    constexpr std::size_t OwnChildren = 2;
    const std::uint64_t offset = readMembers(buffer, 0, connectionHeaderField(), telegram_);
    return readChildrenFrom(buffer, OwnChildren, offset);
}

} // namespace knx
} // namespace tarvo
