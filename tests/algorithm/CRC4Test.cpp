/*
 * Compares CRC4::calc and its lookup table with fixed results and with a plain bit-by-bit CRC.
 * bitwiseCrc4 is the independent reference and uses no table. The table is held against it entry
 * by entry and calc on random data, so the table and the way calc applies it are covered
 * separately.
 */
#include "algorithm/CRC4.h"

#include "support/OctetStrings.h"
#include "support/RandomBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using tarvo::algorithm::CRC4;
using tarvo::test::textOctets;

namespace {

/// The same CRC worked bit by bit on a 4-bit register: x^4 + x + 1, not reflected, initial 0.
std::uint8_t bitwiseCrc4(const std::vector<std::uint8_t>& data)
{
    unsigned int r = 0;
    for (std::uint8_t b : data)
    {
        for (int bit = 7; bit >= 0; --bit)
        {
            // The register's top bit is compared with the next data bit before the shift drops it.
            const bool top = ((r >> 3) & 1) != ((b >> bit) & 1);
            r = (r << 1) & 0xF;
            // The x^4 term has left the register, so x + 1 is what remains to be applied. For the
            // byte 0x01 only the last bit differs, which gives 3, and entry 1 of the table is
            // 0x30.
            if (top)
                r ^= 0x3;
        }
    }
    return static_cast<std::uint8_t>(r);
}

} // namespace

TEST(CRC4Test, CheckValues)
{
    const struct
    {
        std::vector<std::uint8_t> data;
        std::uint8_t crc;
    } cases[] = {
        {{}, 0x0},
        {textOctets("abc"), 0x6},
        {textOctets("123456789"), 0xE},
        // Serial number and FDSK of the KNX QR text "AD5BEN-CWPAAA-CAQDAQ-CQMBYI-BEFAWD-ANBYH6".
        {{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
          0x0C, 0x0D, 0x0E, 0x0F},
         0xE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CRC4::calc(c.data), c.crc) << c.data.size() << " bytes";
}

TEST(CRC4Test, TableFollowsItsRule)
{
    const std::uint8_t firstSixteen[] = {0x00, 0x30, 0x60, 0x50, 0xC0, 0xF0, 0xA0, 0x90,
                                         0xB0, 0x80, 0xD0, 0xE0, 0x70, 0x40, 0x10, 0x20};
    for (std::size_t i = 0; i < sizeof(firstSixteen); ++i)
        EXPECT_EQ(CRC4::lookupTable[i], firstSixteen[i]) << i;
    for (std::size_t i = 0; i < CRC4::lookupTable.size(); ++i)
    {
        // The CRC sits in the upper half of an entry, so the lower half has to be empty.
        EXPECT_EQ(CRC4::lookupTable[i] & 0x0F, 0) << i;
        // A one-byte message's CRC is the top nibble of its entry.
        EXPECT_EQ(CRC4::lookupTable[i] >> 4, bitwiseCrc4({static_cast<std::uint8_t>(i)})) << i;
    }
}

TEST(CRC4Test, AgreesWithTheBitwiseCrcOnRandomData)
{
    std::mt19937 random(52);
    for (std::size_t length = 1; length <= 64; ++length)
    {
        std::vector<std::uint8_t> data(length);
        tarvo::test::fillRandom(data, random);
        const std::vector<std::uint8_t> before = data;
        EXPECT_EQ(CRC4::calc(data), bitwiseCrc4(data)) << length;
        EXPECT_EQ(data, before);
    }
}
