#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarvo::algorithm {

/// The 4-bit checksum of the KNX QR text: CRC of width 4 with polynomial x^4 + x + 1,
/// initial value 0, neither input nor output reflected, no final XOR (check value 0xE over
/// "123456789"). It works a byte at a time on an 8-bit register that holds the CRC in its
/// top nibble.
class CRC4
{
public:
    CRC4() = delete;

    /// The checksum of the bytes, 0 to 15; 0 for no bytes.
    static std::uint8_t calc(const std::vector<std::uint8_t>& data);

    /// Entry i is i run through eight steps of the shift register: shift left by one and,
    /// when the bit shifted out was 1, XOR the polynomial (0x30 in the top nibble).
    static const std::array<std::uint8_t, 256> lookupTable;
};

} // namespace tarvo::algorithm
