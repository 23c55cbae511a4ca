#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::utility {

/// Renders telegram bytes for log lines: every byte as two upper-case hexadecimal
/// digits, separated by single blanks (the form of LoggerFormatter::toHex).
///
/// Every hex dump of telegram bytes that the library writes to a log goes through
/// this class. masked() hides key material in a cEMI telegram: the key of an
/// authorisation request and of a key write, and the key octets that function-property
/// commands carry to the security object (FDSK) and to the OEM production object
/// (OEM key, FDSK item). The same holds for a KNXnet/IP datagram that carries such a
/// telegram (tunnelling and device-configuration requests behind their connection header,
/// routing indications and routing system broadcasts). Each hidden byte is shown as "**",
/// so the length of the telegram stays visible. Bytes that are not such a telegram are
/// rendered as they are.
class HexDump
{
public:
    /// The text shown in place of a hidden byte.
    static const std::string MaskedByte;

    /// All bytes as they are.
    static std::string plain(const std::uint8_t* data, std::size_t size);

    /// A cEMI telegram or KNXnet/IP datagram with its key material hidden.
    static std::string masked(const std::uint8_t* data, std::size_t size);

    /// Half-open range [first, last) of the octets of a cEMI telegram, or of the KNXnet/IP
    /// datagram that carries it, that hold key material; first == last when there is none.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    static Range keyMaterial(const std::uint8_t* data, std::size_t size);
};

} // namespace tarvo::utility
