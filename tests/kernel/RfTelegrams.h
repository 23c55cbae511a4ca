#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::test {

/// The serial number in the RF item of rfIndication().
inline const std::vector<std::uint8_t> kRfSerial = {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};

/// An RF L_Data.ind from 1.1.1 with the given LFN, destination (group or individual) and
/// value octet.
inline std::vector<std::uint8_t> rfIndication(std::uint8_t lfn, std::uint16_t destination = 0x0A01, bool group = true,
                                              std::uint8_t value = 0x81)
{
    std::vector<std::uint8_t> bytes = {0x29, 0x0A, 0x02, 0x08, 0x00};
    bytes.insert(bytes.end(), kRfSerial.begin(), kRfSerial.end());
    const std::vector<std::uint8_t> rest = {lfn,
                                            0xBC,
                                            static_cast<std::uint8_t>(group ? 0xE0 : 0x60),
                                            0x11,
                                            0x01,
                                            static_cast<std::uint8_t>(destination >> 8),
                                            static_cast<std::uint8_t>(destination & 0xFF),
                                            0x01,
                                            0x00,
                                            value};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

/// A plain (non-RF) L_Data.ind from 1.1.1 to 1/2/1.
inline const std::vector<std::uint8_t> kPlainIndication = {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01,
                                                           0x0A, 0x01, 0x01, 0x00, 0x81};

} // namespace tarvo::test
