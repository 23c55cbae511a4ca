/*
 * Registers the header's four octets and reads them in that same order.
 */
#include "knx/ConnectionHeader.h"

namespace tarvo {
namespace knx {

ConnectionHeader::ConnectionHeader()
{
    addFormatter(&length_);
    addFormatter(&channelId_);
    addFormatter(&sequenceCounter_);
    addFormatter(&statusCode_);
    // Must follow the addFormatter() calls, because the length octet is taken from size(), which
    // counts the registered fields.
    ConnectionHeader::setDefaults();
}

ConnectionHeader::~ConnectionHeader() = default;

std::uint64_t ConnectionHeader::readImpl(const Buffer& buffer)
{
    return readOwnMembersFirst(buffer, length_, channelId_, sequenceCounter_, statusCode_);
}

void ConnectionHeader::setDefaults()
{
    length_.set(static_cast<std::uint8_t>(size()));
    statusCode_.set(0);
}

} // namespace knx
} // namespace tarvo
