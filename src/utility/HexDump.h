#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {

/// Renders telegram bytes for log lines: every byte as two upper-case hexadecimal
/// digits, separated by single blanks (the form of LoggerFormatter::toHex).
///
/// Every hex dump of telegram bytes that the library writes to a log goes through
/// this class. masked() hides key material in a cEMI telegram: the key of an
/// authorisation request and of a key write, and the key octets that function-property
/// commands carry to the security object (FDSK) and to the OEM production object
/// (OEM key, FDSK item), and the backbone key of a domain address serial number response
/// over KNXnet/IP. An authentication-only S-A_Data carries its APDU in the clear, so the
/// same rules apply to that inner APDU. The same holds for a KNXnet/IP datagram that carries
/// such a telegram (tunnelling and device-configuration requests behind their connection
/// header, routing indications and routing system broadcasts). A Vexo service frame (first
/// octet 0xF0) that carries server items hides the data of every client-key item (server item
/// 54), and so does a Vexo host-security wrapper (first octet 0xC0) around such a frame. Each
/// hidden byte is shown as "**", so the length of the telegram stays visible. Bytes that are not
/// such a telegram are rendered as they are.
class HexDump
{
public:
    /// The text shown in place of a hidden byte.
    static const std::string MaskedByte;

    /// All bytes as they are.
    static std::string plain(const std::uint8_t* data, std::size_t size);

    /// A cEMI telegram or KNXnet/IP datagram with its key material hidden.
    static std::string masked(const std::uint8_t* data, std::size_t size);

    /// Half-open range [first, last) of octets that hold key material; first == last when
    /// there is none.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    /// Non-empty ranges in ascending order; empty when there is no key material.
    using Ranges = std::vector<Range>;

    /// The octets of a cEMI telegram or Vexo frame that hold key material.
    static Ranges keyMaterial(const std::uint8_t* data, std::size_t size);
    /// The same for the telegram or frame that lies at [first, last) of data (one carried inside
    /// another frame); ranges are offsets into data, none when the range is empty or reversed.
    static Ranges keyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last);
    /// The same for an APDU alone, from the octet that holds the TPCI and APCI bits 9-8;
    /// the frame views use it for their decoded forms.
    static Range apduKeyMaterial(const std::uint8_t* apdu, std::size_t size);
    /// The client keys of the Vexo service frame that lies at [first, last) of data, whatever
    /// its main service: when its sub service carries server items (SetServerItem.req,
    /// ServerItem.ind, and GetServerItem.res with items), the data octets of every server item 54.
    /// The walk over the items (id, length, data) stays inside the frame; an item cut by the
    /// frame's end is hidden up to that end. Ranges are offsets into data.
    static Ranges vexoKeyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last);
};

} // namespace tarvo::utility
