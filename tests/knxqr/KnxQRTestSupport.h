#pragma once

#include "knxqr/KnxQRString.h"
#include "support/RandomBytes.h"

#include <random>
#include <string>

namespace tarvo::knxqr::test {

/// The known vector: serial number 00FA12345678 and FDSK 000102030405060708090A0B0C0D0E0F.
inline const KnxQRString::SerialNumber KnownSerialNumber{0x00, 0xFA, 0x12, 0x34, 0x56, 0x78};
inline const KnxQRString::Fdsk KnownFdsk{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                         0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
inline const std::string KnownHumanString = "AD5BEN-CWPAAA-CAQDAQ-CQMBYI-BEFAWD-ANBYH6";
inline const std::string KnownQRString = "AD5BENCWPAAACAQDAQCQMBYIBEFAWDANBYH6";

/// Serial number and FDSK drawn from the generator.
inline KnxQRString::Contents randomContents(std::mt19937& random)
{
    KnxQRString::Contents contents;
    tarvo::test::fillRandom(contents.serialNumber, random);
    tarvo::test::fillRandom(contents.fdsk, random);
    return contents;
}

} // namespace tarvo::knxqr::test
