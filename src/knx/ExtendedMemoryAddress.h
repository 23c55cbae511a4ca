#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// Memory addresses beyond 16 bits: an 8-bit extension above a 16-bit base address.
class ExtendedMemoryAddress
{
public:
    ExtendedMemoryAddress() = delete;

    static constexpr std::uint32_t buildExtendedAddress(std::uint8_t extension, std::uint16_t base)
    {
        return static_cast<std::uint32_t>(extension) << 16 | base;
    }
    /// Bits 23..16.
    static constexpr std::uint8_t extractAddressExtension(std::uint32_t address)
    {
        return static_cast<std::uint8_t>(address >> 16);
    }
    /// Bits 15..0.
    static constexpr std::uint16_t extractBaseAddress(std::uint32_t address)
    {
        return static_cast<std::uint16_t>(address);
    }
};

} // namespace knx
} // namespace tarvo
