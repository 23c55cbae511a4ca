#pragma once

#include "support/OctetStrings.h"

// Frames and structures that several test sources share, octet by octet.

namespace tarvo::test {

/// An RF frame: a group value write from a domain address (AET 1), frame number 1.
inline const Bytes RfFrame{0x11, 0x44, 0xFF, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0xC1,
                           0xC2, 0x05, 0x11, 0x01, 0x00, 0x01, 0x63, 0x00, 0x80, 0xC3, 0xC4};

} // namespace tarvo::test
