#pragma once

#include "utility/KnxNetIpFraming.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::utility {

/// Renders telegram bytes for log lines: every byte as two upper-case hexadecimal digits,
/// separated by single blanks (the form of LoggerFormatter::toHex).
///
/// Every hex dump of telegram bytes that the library writes to a log goes through this class,
/// and the dumps fail closed: they show in clear only octets that they have placed as part of
/// a whole, known structure, and only where that structure carries no key.
/// - Key material of a placed structure is shown as MaskedByte ("**") octet by octet: the key of
///   an authorisation request and of a key write, the key octets of function-property commands
///   to the security object (FDSK) and to the OEM production object (OEM key, FDSK item) and
///   the answers of those properties, property values of the security object, the backbone key
///   of a domain address serial number response over KNXnet/IP, the data of every local device
///   management message (M_PropWrite, M_PropRead.con, M_PropInfo.ind, M_FuncPropCommand,
///   M_FuncPropStateRead and their confirmation) of the security object, the inner APDU of an
///   authentication-only S-A_Data, and the client keys (server item 54) of a Vexo service frame.
///   The rules are the descriptor tables of HexDump.cpp.
/// - Octets that cannot be placed are hidden as one run, shown as "(N octets hidden)" ("(1 octet
///   hidden)"): a KNXnet/IP header that the reader would refuse, a total length that runs past
///   the octets, junk between datagrams, an unknown service type, a connection header of
///   another length than 4, a body that does not fit its service, a cEMI message of an unknown
///   message code or whose additional-information or frame lengths do not add up, a Vexo frame
///   whose items do not fill it. A run ends with the structure whose placing failed (the
///   message, the datagram as the reader cuts it); where nothing delimits it, at the end of the
///   dump. A stream reader's datagrams that it cuts out of step (behind junk, until a read that
///   took all that had arrived leaves it holding nothing: KnxNetIpFraming's rule) are hidden
///   whole, in the dump of the read and in every dump of the frame or of what was taken out of
///   it (hidden()).
/// - A KNXnet/IP datagram of a service that carries telegrams (tunnelling, device
///   configuration, routing, the Vexo TCP form) has its key material hidden wherever its header
///   lies in the octets: inside another datagram's body, inside junk or across the reader's
///   boundaries, whatever the reader made of those octets.
/// KNXnet/IP octets fall into datagrams by KnxNetIpFraming, the rule of the readers.
class HexDump
{
public:
    /// The text shown in place of a hidden key octet; never destroyed.
    static const std::string& MaskedByte;

    using Versions = KnxNetIpFraming::Versions;

    /// How much of a frame the bytes hold: all of it, or only its beginning (a telegram that goes
    /// on in the next USB report). A head is placed as far as it goes and masked by the rules of
    /// every frame it may begin: a rule that needs the size of the whole frame (the
    /// serial-number response's 29 octets) applies to any head of its service, and the APDU
    /// inside an authentication-only S-A_Data runs to the end of the head, since its
    /// authentication code may lie beyond it.
    enum class Extent
    {
        Whole,
        Head
    };

    /// Half-open range [first, last) of octets; first == last when empty.
    struct Range
    {
        std::size_t first = 0;
        std::size_t last = 0;
    };
    /// Non-empty ranges in ascending order of their first octets (they may overlap).
    using Ranges = std::vector<Range>;

    /// What the dump of one read of a KNXnet/IP stream knows beside the read: the octets that the
    /// reader still holds from earlier reads and the last octets it dropped before them, and what
    /// the dump of the read before hid beyond its own octets (a datagram's key material that goes
    /// on in this read).
    struct StreamRead
    {
        const std::uint8_t* data = nullptr;
        /// data[0, context): octets the reader dropped already, looked at only for headers of
        /// datagrams that go on in the read.
        std::size_t context = 0;
        /// data[context, first): the octets the reader holds from earlier reads, where its next
        /// datagram starts; data[first, last): the octets of the read, which the line shows.
        std::size_t first = 0;
        std::size_t last = 0;
        /// data[0, scanned): octets that the dumps of earlier reads have looked through for
        /// datagrams that go on behind them (what those hid beyond their reads is carried); the
        /// dump looks through the octets from there on. 0 looks through them all.
        std::size_t scanned = 0;
        /// Whether the reader is in step at data[context] (KnxNetIpStreamReader::inStep).
        bool inStep = true;
    };

    /// All bytes as they are.
    static std::string plain(const std::uint8_t* data, std::size_t size);
    /// size octets hidden as one run, "(N octets hidden)" (empty for none): the dump of octets
    /// that nothing may place, such as a frame that a stream reader cut out of step.
    static std::string hidden(std::size_t size);

    /// One cEMI message (a telegram that a port sends or receives), or its head.
    static std::string cemi(const std::uint8_t* data, std::size_t size, Extent extent = Extent::Whole);
    /// One KNXnet/IP datagram as a reader that takes it whole sees it (UDP tunnelling, routing,
    /// the connector's dispatch): a datagram whose header the rule refuses is hidden whole, one
    /// whose total length is not its size is hidden behind its header.
    static std::string datagram(const std::uint8_t* data, std::size_t size, const Versions& versions);
    /// The read [first, last) of a KNXnet/IP stream (TCP), placed as the reader cuts the stream
    /// from data[context] on: a datagram cut by the end of the octets is hidden behind its
    /// header until the read that completes it, one that the reader cuts out of step is hidden
    /// whole. carried holds the hidden ranges that the dumps of
    /// earlier reads left (offsets into data), and is replaced by those of this dump that reach
    /// past last (offsets into data, for the caller to move to the next read's octets).
    static std::string stream(const StreamRead& read, const Versions& versions, Ranges& carried);
    /// Bytes whose kind their first octet tells (a packet trace's): a cEMI message by its message
    /// code, a Vexo service frame (0xF0) or host-security wrapper (0xC0), or one KNXnet/IP
    /// datagram of any version (0x06); anything else is hidden.
    static std::string masked(const std::uint8_t* data, std::size_t size);
    /// A frame of the octets [0, size) whose own header is [0, first) and whose octets [first,
    /// last) carry a cEMI message (or its head): the header as it is, the message masked, the
    /// octets behind it hidden (a USB report: padding, or a body that is no cEMI message).
    static std::string carrying(const std::uint8_t* data, std::size_t size, std::size_t first, std::size_t last,
                                Extent extent);

    /// The octets of a cEMI telegram, Vexo frame or KNXnet/IP datagrams that hold key material,
    /// for the decoded forms of the frame views: the same rules as the dumps, applied as far as
    /// the octets go whether their lengths add up or not (they decide nothing about octets that
    /// cannot be placed).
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
