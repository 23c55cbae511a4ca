#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {

/// Renders telegram bytes for log lines: every byte as two upper-case hexadecimal digits,
/// separated by single blanks (the form of LoggerFormatter::toHex).
///
/// Every hex dump of telegram bytes that the library writes to a log goes through this class.
/// masked() hides key material in a cEMI telegram: the key of an authorisation request and of a
/// key write, and the key octets that function-property commands carry to the security object
/// (FDSK) and to the OEM production object (OEM key, FDSK item), and the backbone key of a domain
/// address serial number response over KNXnet/IP. An authentication-only S-A_Data carries its APDU
/// in the clear, so the same rules apply to that inner APDU. A Vexo service frame (first octet
/// 0xF0) that carries server items hides the data of every client-key item (server item 54), and
/// so does a Vexo host-security wrapper (first octet 0xC0) around such a frame. Each hidden byte is
/// shown as "**", so the length of the telegram stays visible. Bytes that are not such a telegram
/// are rendered as they are. A cEMI telegram is known by its first octet, the message code of a
/// message that carries an APDU, a Vexo frame by 0xF0 or 0xC0.
///
/// Bytes that begin with neither (with a KNXnet/IP header, say) are taken as KNXnet/IP datagrams
/// back to back, as a TCP stream carries them (a datagram starts at a header of protocol version
/// 0x10 or 0x20 whose total length covers the header), and every datagram is masked by its own rules:
/// tunnelling and device-configuration requests behind their connection header, routing
/// indications and routing system broadcasts carry a cEMI telegram, the Vexo service frame of the
/// TCP form (service type 0xF080) lies behind its 10-octet header. A datagram runs for the total
/// length its header names; octets that follow it and start no datagram are masked as its own, and
/// from each 0x06 among them on also as the head of a datagram that runs to the end of the bytes,
/// so that neither padding nor a broken header shows a key. A datagram cut by the end of the bytes
/// is masked as a head (Extent::Head).
class HexDump
{
public:
    /// The text shown in place of a hidden byte.
    static const std::string MaskedByte;

    /// How much of a frame the bytes hold: all of it, or only its beginning (a telegram that goes
    /// on in the next USB report, a datagram cut by the end of a read). A head is masked by the
    /// rules of every frame it may begin: a rule that needs the size of the whole frame (the
    /// serial-number response's 29 octets) applies to any head of its service, and the APDU
    /// inside an authentication-only S-A_Data runs to the end of the head, since its
    /// authentication code may lie beyond it.
    enum class Extent
    {
        Whole,
        Head
    };

    /// All bytes as they are.
    static std::string plain(const std::uint8_t* data, std::size_t size);

    /// A cEMI telegram, Vexo frame or KNXnet/IP datagrams with their key material hidden.
    static std::string masked(const std::uint8_t* data, std::size_t size);
    /// The same for bytes that hold a whole frame or only its head.
    static std::string masked(const std::uint8_t* data, std::size_t size, Extent extent);
    /// The octets [first, last) of a KNXnet/IP byte stream, masked: data[0, first) holds the
    /// octets of the stream before them that belong to no frame passed on yet (the head of a
    /// frame that [first, last) goes on with), so data begins where the reader's next frame
    /// may start. A datagram starts where the header length is 6, the protocol version is one
    /// of versions (0x10 or 0x20 when the list is empty, as for masked()) and the total length
    /// covers the header; that is how the reader cuts frames, so the masking follows its frames.
    /// Empty when the range is empty or reversed.
    static std::string maskedStream(const std::uint8_t* data, std::size_t first, std::size_t last,
                                    const std::vector<std::uint8_t>& versions);

    /// Half-open range [first, last) of octets that hold key material; first == last when
    /// there is none.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    /// Non-empty ranges in ascending order of their first octets (those of datagrams back to back
    /// may overlap); empty when there is no key material.
    using Ranges = std::vector<Range>;

    /// The octets of a cEMI telegram, Vexo frame or KNXnet/IP datagrams that hold key material.
    static Ranges keyMaterial(const std::uint8_t* data, std::size_t size);
    /// The same for bytes that hold a whole frame or only its head.
    static Ranges keyMaterial(const std::uint8_t* data, std::size_t size, Extent extent);
    /// The same for the telegram or frame that lies at [first, last) of data (one carried inside
    /// another frame); ranges are offsets into data, none when the range is empty or reversed.
    static Ranges keyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last);
    /// The same for an APDU alone, from the octet that holds the TPCI and APCI bits 9-8;
    /// the frame views use it for their decoded forms.
    static Range apduKeyMaterial(const std::uint8_t* apdu, std::size_t size);
    /// The same for a whole APDU or only its head.
    static Range apduKeyMaterial(const std::uint8_t* apdu, std::size_t size, Extent extent);
    /// The client keys of the Vexo service frame that lies at [first, last) of data, whatever
    /// its main service: when its sub service carries server items (SetServerItem.req,
    /// ServerItem.ind, and GetServerItem.res with items), the data octets of every server item 54.
    /// The walk over the items (id, length, data) stays inside the frame; an item cut by the
    /// frame's end is hidden up to that end. Ranges are offsets into data.
    static Ranges vexoKeyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last);
};

} // namespace tarvo::utility
