/*
 * Registers the message code ahead of any formatter a derived class adds, and takes over payload
 * bytes.
 */
#include "knx/BaseTelegramFormatter.h"

namespace tarvo {
namespace knx {

BaseTelegramFormatter::BaseTelegramFormatter()
{
    addFormatter(&messageCode_);
}

BaseTelegramFormatter::~BaseTelegramFormatter() = default;

void BaseTelegramFormatter::setData(std::vector<std::uint8_t>&& data)
{
    // Only an unlimited payload has its vector replaced directly; a limited one goes through
    // setBuffer().
    if (payload_.isLimited())
        payload_.setBuffer(data);
    else
        payload_.getBuffer() = std::move(data);
}

} // namespace knx
} // namespace tarvo
