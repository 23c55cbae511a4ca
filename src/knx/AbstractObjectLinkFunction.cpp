/*
 * Sets or clears a single bit of the flags octet.
 */
#include "knx/AbstractObjectLinkFunction.h"

namespace tarvo {
namespace knx {

AbstractObjectLinkFunction::AbstractObjectLinkFunction() = default;

AbstractObjectLinkFunction::~AbstractObjectLinkFunction() = default;

void AbstractObjectLinkFunction::setFlagBit(int bit, bool set)
{
    // Bit 2 gives the mask 0x04; clearing it in 0x07 leaves 0x03.
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    flags_.set(static_cast<std::uint8_t>(set ? flags_.get() | mask : flags_.get() & ~mask));
}

} // namespace knx
} // namespace tarvo
