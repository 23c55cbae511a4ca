#include "knx/ConnectionHeader.h"

namespace tarvo {
namespace knx {

ConnectionHeader::ConnectionHeader()
{
    addFormatter(&length_);
    addFormatter(&channelId_);
    addFormatter(&sequenceCounter_);
    addFormatter(&statusCode_);
    ConnectionHeader::setDefaults();
}

ConnectionHeader::~ConnectionHeader() = default;

void ConnectionHeader::setDefaults()
{
    length_.set(static_cast<std::uint8_t>(size()));
    statusCode_.set(0);
}

} // namespace knx
} // namespace tarvo
