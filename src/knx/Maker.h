#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// What the library knows of its maker: the one place of the maker's KNX manufacturer code,
/// which the maker's own connection CRI, the maker's manufacturer-data DIB of KNXnet/IP servers
/// and the routing port's identity carry.
class Maker
{
public:
    Maker() = delete;

    /// The maker's KNX manufacturer code (placeholder until the maker's code is assigned).
    static constexpr std::uint16_t ManufacturerCode = 0x0000;
};

} // namespace knx
} // namespace tarvo
