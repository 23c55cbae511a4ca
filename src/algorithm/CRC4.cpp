#include "algorithm/CRC4.h"

namespace tarvo::algorithm {

namespace {

/// x^4 + x + 1 without its top term, held in the top nibble of the register.
constexpr std::uint8_t Polynomial = 0x30;

constexpr std::array<std::uint8_t, 256> makeLookupTable()
{
    std::array<std::uint8_t, 256> table{};
    for (unsigned int i = 0; i < table.size(); ++i)
    {
        unsigned int r = i;
        for (int step = 0; step < 8; ++step)
            r = (r & 0x80) ? ((r << 1) ^ Polynomial) & 0xFF : (r << 1) & 0xFF;
        table[i] = static_cast<std::uint8_t>(r);
    }
    return table;
}

} // namespace

const std::array<std::uint8_t, 256> CRC4::lookupTable = makeLookupTable();

std::uint8_t CRC4::calc(const std::vector<std::uint8_t>& data)
{
    std::uint8_t r = 0;
    for (std::uint8_t b : data)
        r = lookupTable[r ^ b];
    return static_cast<std::uint8_t>(r >> 4);
}

} // namespace tarvo::algorithm
