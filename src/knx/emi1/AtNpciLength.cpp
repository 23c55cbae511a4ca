/*
 * Refuses NPDU lengths that four bits cannot hold.
 */
#include "knx/emi1/AtNpciLength.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace tarvo {
namespace knx {
namespace emi1 {

AtNpciLength::~AtNpciLength() = default;

void AtNpciLength::validateNpduLength(std::uint64_t length)
{
    // The length arrives as 64 bits, so 256 is refused here instead of being narrowed to 0 first.
    if (length > MaxNpduLength)
        throw Poco::InvalidArgumentException(
            fmt::format("NPDU length {} does not fit the EMI length field (at most {})", length,
                        static_cast<unsigned>(MaxNpduLength)));
}

} // namespace emi1
} // namespace knx
} // namespace tarvo
