#pragma once

#include "knx/AddressHopOctet.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi1 {

/// The EMI address-type/hop-count/length octet: bit 7 destination address type (0 individual,
/// 1 group), bits 6-4 hop count, bits 3-0 NPDU length (so at most 15). Default 0x60.
class AtNpciLength : public AddressHopOctet
{
public:
    static constexpr std::uint8_t MaxNpduLength = 15;

    ~AtNpciLength() override;

    void setNpuLength(std::uint8_t length) { setLowNibble(length); }
    std::uint8_t getNpuLength() const { return getLowNibble(); }

    /// Fails with Poco::InvalidArgumentException when an NPDU of `length` octets does not fit
    /// the length nibble; writing it would announce a wrong length.
    static void validateNpduLength(std::uint64_t length);
};

} // namespace emi1
} // namespace knx
} // namespace tarvo
