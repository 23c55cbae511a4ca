#include "knx/emi1/AtNpciLength.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

namespace tarvo {
namespace knx {
namespace emi1 {

AtNpciLength::AtNpciLength()
{
    set(DefaultOctet);
}

AtNpciLength::~AtNpciLength() = default;

void AtNpciLength::set(std::uint8_t octet)
{
    addressType_ = field(octet, 7, 1);
    hopCount_ = field(octet, 4, 3);
    npduLength_ = field(octet, 0, 4);
}

std::uint8_t AtNpciLength::get() const
{
    return static_cast<std::uint8_t>(place(addressType_, 7, 1) | place(hopCount_, 4, 3) | place(npduLength_, 0, 4));
}

void AtNpciLength::setDefaults()
{
    set(DefaultOctet);
}

void AtNpciLength::validateNpduLength(std::uint64_t length)
{
    if (length > MaxNpduLength)
        throw Poco::InvalidArgumentException(
            fmt::format("NPDU length {} does not fit the EMI length field (at most {})", length,
                        static_cast<unsigned>(MaxNpduLength)));
}

} // namespace emi1
} // namespace knx
} // namespace tarvo
