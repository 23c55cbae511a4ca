#include "utility/HexDump.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvo::utility {

namespace {

/// Where the APDU starts in a cEMI message: behind the link-layer header of a data
/// message, or inside the raw TP1 frame of a raw or busmonitor message.
enum class Layout
{
    Data,
    Raw
};

struct MessageLayout
{
    std::uint8_t code;
    Layout layout;
};

/// cEMI messages that carry an APDU: link-layer and local transport-layer data
/// messages, raw frames and busmonitor indications.
constexpr MessageLayout Layouts[] = {
    {0x11, Layout::Data}, // L_Data.req
    {0x29, Layout::Data}, // L_Data.ind
    {0x2E, Layout::Data}, // L_Data.con
    {0x41, Layout::Data}, // T_Data_Connected.req
    {0x4A, Layout::Data}, // T_Data_Individual.req
    {0x89, Layout::Data}, // T_Data_Connected.ind
    {0x94, Layout::Data}, // T_Data_Individual.ind
    {0x10, Layout::Raw},  // L_Raw.req
    {0x2B, Layout::Raw},  // L_Busmon.ind
    {0x2D, Layout::Raw},  // L_Raw.ind
    {0x2F, Layout::Raw},  // L_Raw.con
};

/// How a rule names the property of a function-property service.
enum class Addressing
{
    None,     // the service is enough
    Basic,    // 8-bit property id in APDU octet 3
    Extended, // 16-bit object type in octets 2..3, 12-bit property id in octets 5..6
};

/// One kind of APDU that carries key material, and where the key lies in it.
struct KeyRule
{
    std::uint16_t apci;
    Addressing addressing;
    std::uint16_t objectType;
    std::uint16_t propertyId;
    int itemOffset;         // APDU octet that must hold itemValue; -1 for none
    std::uint8_t itemValue;
    std::size_t first;      // first hidden APDU octet
    std::size_t count;      // hidden octets; 0 hides everything up to the end
    std::size_t minSize = 0; // the APDU holds at least this many octets
};

constexpr std::uint16_t SecurityObject = 17;
constexpr std::uint16_t FdskProperty = 201;
constexpr std::uint16_t OemProductionObject = 50056;
constexpr std::uint16_t OemAuthorizeProperty = 51;
constexpr std::uint16_t OemProductionItemProperty = 53;
constexpr std::uint8_t OemFdskItem = 1;
constexpr std::size_t IpSerialNumberResponseSize = 29;

constexpr KeyRule Rules[] = {
    // A_Authorize_Request: reserved octet, then the 32-bit key.
    {0x3D1, Addressing::None, 0, 0, -1, 0, 3, 4},
    // A_Key_Write: level, then the 32-bit key.
    {0x3D3, Addressing::None, 0, 0, -1, 0, 3, 4},
    // A_FunctionPropertyExtCommand to the FDSK property: two command octets, then the key.
    {0x1D4, Addressing::Extended, SecurityObject, FdskProperty, -1, 0, 9, 0},
    // OEM authorise command: 0x00, sub-command, then the OEM key.
    {0x1D4, Addressing::Extended, OemProductionObject, OemAuthorizeProperty, -1, 0, 9, 0},
    // OEM production item write of the FDSK: 0x00, 0x00, item 1, then the FDSK.
    {0x1D4, Addressing::Extended, OemProductionObject, OemProductionItemProperty, 9, OemFdskItem, 10, 0},
    // A_FunctionPropertyCommand to the FDSK property id: two command octets, then the key.
    {0x2C7, Addressing::Basic, 0, FdskProperty, -1, 0, 6, 0},
    // A_DomainAddressSerialNumber_Response over KNXnet/IP: serial number, multicast address,
    // routing security version, then the 16-octet backbone key.
    {0x3ED, Addressing::None, 0, 0, -1, 0, 13, 16, IpSerialNumberResponseSize},
};

/// S-A_Data: APCI, security control field, 6-octet sequence number, the secured APDU and a
/// 4-octet authentication code. Algorithm 0 authenticates only, so the APDU is in the clear.
constexpr std::uint16_t SecureApci = 0x3F1;
constexpr std::size_t SecureHead = 9;
constexpr std::size_t SecureMacSize = 4;
constexpr std::uint8_t ScfAlgorithmAndService = 0x77;
constexpr std::uint8_t ScfAuthenticatedData = 0x00;

/// Offset of APDU octet 0 (TPCI and the high APCI bits) in a cEMI message, or 0 when
/// the message carries no APDU.
std::size_t apduOffset(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    for (const auto& entry : Layouts)
    {
        if (entry.code != data[0])
            continue;
        const std::size_t body = 2u + data[1];
        if (entry.layout == Layout::Data)
            return body + 7u; // control 1, control 2, source, destination, length
        if (body >= size)
            return 0;
        // A raw TP1 frame: control, [extended control,] source, destination, length.
        const bool standard = (data[body] & 0x80) != 0;
        return body + (standard ? 6u : 7u);
    }
    return 0;
}

/// Whether a cEMI message of this code carries an APDU.
bool carriesApdu(std::uint8_t messageCode)
{
    return std::any_of(std::begin(Layouts), std::end(Layouts),
                       [messageCode](const MessageLayout& entry) { return entry.code == messageCode; });
}

std::uint16_t longApci(const std::uint8_t* apdu)
{
    return static_cast<std::uint16_t>(((apdu[0] & 0x03u) << 8) | apdu[1]);
}

/// Whether the rule is the one of the APDU. A head may belong to an APDU of any size, so the
/// rule's least size is asked of whole APDUs only; the addressing octets always come before
/// the key, so a head too short to show them shows no key octet either.
bool matches(const KeyRule& rule, const std::uint8_t* apdu, std::size_t size, HexDump::Extent extent)
{
    if (size < 2 || longApci(apdu) != rule.apci)
        return false;
    if (extent == HexDump::Extent::Whole && size < rule.minSize)
        return false;
    switch (rule.addressing)
    {
    case Addressing::None:
        break;
    case Addressing::Basic:
        if (size < 4 || apdu[3] != rule.propertyId)
            return false;
        break;
    case Addressing::Extended:
        if (size < 7)
            return false;
        if (((apdu[2] << 8) | apdu[3]) != rule.objectType)
            return false;
        if ((((apdu[5] & 0x0Fu) << 8) | apdu[6]) != rule.propertyId)
            return false;
        break;
    }
    if (rule.itemOffset >= 0)
    {
        const auto offset = static_cast<std::size_t>(rule.itemOffset);
        if (size <= offset || apdu[offset] != rule.itemValue)
            return false;
    }
    return true;
}

/// What the body of a KNXnet/IP datagram carries from where.
enum class Payload
{
    CemiBehindConnectionHeader, // the connection header's first octet holds its length
    Cemi,                       // right behind the KNXnet/IP header
    VexoFrame,                  // behind the 10-octet header of the Vexo TCP form
};

/// KNXnet/IP services whose body carries key material.
struct DatagramCarrier
{
    std::uint16_t serviceType;
    Payload payload;
};

constexpr DatagramCarrier Carriers[] = {
    {0x0310, Payload::CemiBehindConnectionHeader}, // DEVICE_CONFIGURATION_REQUEST
    {0x0420, Payload::CemiBehindConnectionHeader}, // TUNNELLING_REQUEST
    {0x0530, Payload::Cemi},                       // ROUTING_INDICATION
    {0x0533, Payload::Cemi},                       // ROUTING_SYSTEM_BROADCAST
    {0xF080, Payload::VexoFrame},                  // Vexo service frame, TCP form
};

constexpr std::size_t KnxNetIpHeaderLength = 6;
constexpr std::size_t VexoTcpHeaderLength = 10;

/// The carrier of a KNXnet/IP datagram's service type; null for a datagram that carries no key
/// material or for bytes that begin no KNXnet/IP header (no cEMI message starts with 0x06, the
/// header length of every KNXnet/IP datagram).
const DatagramCarrier* carrierOf(const std::uint8_t* data, std::size_t size)
{
    if (size <= KnxNetIpHeaderLength || data[0] != KnxNetIpHeaderLength)
        return nullptr;
    const auto serviceType = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    for (const auto& carrier : Carriers)
    {
        if (carrier.serviceType == serviceType)
            return &carrier;
    }
    return nullptr;
}

/// Where a carrier's payload starts in the datagram (possibly at or past its end).
std::size_t payloadOffset(const DatagramCarrier& carrier, const std::uint8_t* data)
{
    switch (carrier.payload)
    {
    case Payload::CemiBehindConnectionHeader:
        return KnxNetIpHeaderLength + data[KnxNetIpHeaderLength];
    case Payload::Cemi:
        return KnxNetIpHeaderLength;
    case Payload::VexoFrame:
        break;
    }
    return VexoTcpHeaderLength;
}

/// Vexo frames: a service frame (main service, sub service, start item, number of items, then
/// the items) and the host-security wrapper around one (main service, sequence counter, the
/// service frame, then a message authentication code).
constexpr std::uint8_t VexoServiceFrame = 0xF0;
constexpr std::uint8_t VexoSecureWrapper = 0xC0;
constexpr std::size_t VexoHead = 6;
constexpr std::size_t VexoWrapperHead = 7;
constexpr std::size_t VexoWrapperMac = 4;
constexpr std::size_t VexoItemHead = 3; // 16-bit id, 8-bit data length
constexpr std::uint16_t VexoClientKeyItem = 54;

/// The sub services whose items are server items; GetServerItem.res carries an error code
/// instead when it has no items.
bool carriesServerItems(std::uint8_t subService, std::uint16_t numberOfItems)
{
    return subService == 0x02 || subService == 0xC2 || (subService == 0x81 && numberOfItems > 0);
}

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char HiddenText[] = "**";
constexpr std::size_t OctetWidth = 2;
static_assert(sizeof(HiddenText) - 1 == OctetWidth, "a hidden octet is as wide as a shown one");

/// The octets [first, last) of data as LoggerFormatter::toHex renders them, those in hidden
/// shown as MaskedByte. hidden is sorted by first octet; its ranges may overlap and reach past
/// the rendered octets. One allocation: the text.
std::string render(const std::uint8_t* data, std::size_t first, std::size_t last, const HexDump::Ranges& hidden)
{
    if (data == nullptr || last <= first)
        return std::string();
    std::string text((last - first) * (OctetWidth + 1) - 1, ' ');
    char* out = &text[0];
    auto range = hidden.begin();
    for (std::size_t at = first; at < last; ++at)
    {
        // Passed ranges go; the first left has the lowest start of those left.
        while (range != hidden.end() && range->last <= at)
            ++range;
        if (at != first)
            ++out; // the blank is there already
        if (range != hidden.end() && range->first <= at)
        {
            out[0] = HiddenText[0];
            out[1] = HiddenText[1];
        }
        else
        {
            out[0] = HexDigits[data[at] >> 4];
            out[1] = HexDigits[data[at] & 0x0F];
        }
        out += OctetWidth;
    }
    return text;
}

/// Appends range, moved by offset, when it is not empty.
void addRange(HexDump::Ranges& ranges, HexDump::Range range, std::size_t offset)
{
    if (range.first < range.last)
        ranges.push_back(HexDump::Range{offset + range.first, offset + range.last});
}

/// The key material of a Vexo service frame or host-security wrapper at [first, last) of data;
/// a head of a wrapper may not hold the code at its end.
void addVexoKeyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last, HexDump::Extent extent,
                        HexDump::Ranges& ranges)
{
    if (last <= first)
        return;
    const std::size_t size = last - first;
    const std::size_t mac = extent == HexDump::Extent::Whole ? VexoWrapperMac : 0;
    HexDump::Ranges found;
    if (data[first] == VexoServiceFrame)
        found = HexDump::vexoKeyMaterial(data, first, last);
    else if (data[first] == VexoSecureWrapper && size > VexoWrapperHead + mac &&
             data[first + VexoWrapperHead] == VexoServiceFrame)
        found = HexDump::vexoKeyMaterial(data, first + VexoWrapperHead, last - mac);
    if (ranges.empty())
        ranges = std::move(found);
    else
        ranges.insert(ranges.end(), found.begin(), found.end());
}

/// The key material of the telegram at [first, last) of data: a cEMI message, or a KNXnet/IP
/// datagram that carries one or a Vexo frame.
void addTelegramKeyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last, HexDump::Extent extent,
                            HexDump::Ranges& ranges)
{
    if (last <= first)
        return;
    const std::uint8_t* telegram = data + first;
    const std::size_t size = last - first;
    if (const DatagramCarrier* carrier = carrierOf(telegram, size); carrier != nullptr)
    {
        const std::size_t payload = payloadOffset(*carrier, telegram);
        if (payload >= size)
            return;
        if (carrier->payload == Payload::VexoFrame)
            addVexoKeyMaterial(data, first + payload, last, extent, ranges);
        else
            addTelegramKeyMaterial(data, first + payload, last, extent, ranges);
        return;
    }
    const std::size_t offset = apduOffset(telegram, size);
    if (offset == 0 || offset >= size)
        return;
    addRange(ranges, HexDump::apduKeyMaterial(telegram + offset, size - offset, extent), first + offset);
}

/// The protocol versions of a datagram start when the reader names none: KNXnet/IP 1.0 and the
/// Vexo TCP form's 2.0. Telegrams hold 0x06 often enough (an NPDU length, say) that any octet
/// behind it would start datagrams inside them.
const std::vector<std::uint8_t> KnownVersions = {0x10, 0x20};

/// Whether a datagram starts at data[at]: header length 6, a protocol version of the list and a
/// total length that covers the header.
bool startsDatagram(const std::uint8_t* data, std::size_t at, std::size_t last, const std::vector<std::uint8_t>& versions)
{
    if (last - at < KnxNetIpHeaderLength || data[at] != KnxNetIpHeaderLength)
        return false;
    if (std::find(versions.begin(), versions.end(), data[at + 1]) == versions.end())
        return false;
    return static_cast<std::size_t>((data[at + 4] << 8) | data[at + 5]) >= KnxNetIpHeaderLength;
}

/// The key material of the KNXnet/IP datagrams in data[0, last), found in one walk from datagram
/// to datagram (octet by octet only where none starts). A datagram is masked together with the
/// octets up to the next datagram that follows its end, since a header with a wrong total length
/// may leave the rest of its telegram there. Where octets outside every datagram begin with 0x06,
/// they are masked as well, as the head of a datagram that runs to the end of the bytes: a broken
/// header tells nothing of where its telegram ends.
void addDatagramKeyMaterial(const std::uint8_t* data, std::size_t last, HexDump::Extent extent,
                            const std::vector<std::uint8_t>& versions, HexDump::Ranges& ranges)
{
    std::size_t gap = 0;    // the first octet behind the last datagram
    bool open = false;      // a datagram waits for the start of the next one
    std::size_t datagram = 0;
    bool cut = false;
    for (;;)
    {
        std::size_t next = gap;
        while (last - next >= KnxNetIpHeaderLength && !startsDatagram(data, next, last, versions))
            ++next;
        const bool found = last - next >= KnxNetIpHeaderLength;
        const std::size_t end = found ? next : last;
        // The last datagram of a head is cut wherever its header says it ends.
        if (open)
            addTelegramKeyMaterial(data, datagram, end,
                                   cut || (!found && extent == HexDump::Extent::Head) ? HexDump::Extent::Head
                                                                                      : HexDump::Extent::Whole,
                                   ranges);
        for (std::size_t at = gap; at < end; ++at)
        {
            if (data[at] == KnxNetIpHeaderLength)
                addTelegramKeyMaterial(data, at, last, HexDump::Extent::Head, ranges);
        }
        if (!found)
            return;
        const auto total = static_cast<std::size_t>((data[next + 4] << 8) | data[next + 5]);
        open = true;
        datagram = next;
        cut = total > last - next;
        gap = cut ? last : next + total;
    }
}

/// Every range of key material in data[0, last), sorted by first octet: one cEMI telegram that
/// carries an APDU or one Vexo frame by the first octet, and otherwise KNXnet/IP datagrams
/// wherever they start (a stream always).
HexDump::Ranges findKeyMaterial(const std::uint8_t* data, std::size_t last, HexDump::Extent extent,
                                const std::vector<std::uint8_t>* versions)
{
    HexDump::Ranges ranges;
    if (data == nullptr || last == 0)
        return ranges;
    if (versions == nullptr && carriesApdu(data[0]))
        addTelegramKeyMaterial(data, 0, last, extent, ranges);
    else if (versions == nullptr && (data[0] == VexoServiceFrame || data[0] == VexoSecureWrapper))
        addVexoKeyMaterial(data, 0, last, extent, ranges);
    else
        addDatagramKeyMaterial(data, last, extent, versions != nullptr && !versions->empty() ? *versions : KnownVersions,
                               ranges);
    if (!std::is_sorted(ranges.begin(), ranges.end(),
                        [](const HexDump::Range& a, const HexDump::Range& b) { return a.first < b.first; }))
        std::sort(ranges.begin(), ranges.end(),
                  [](const HexDump::Range& a, const HexDump::Range& b) { return a.first < b.first; });
    return ranges;
}

} // namespace

const std::string HexDump::MaskedByte = HiddenText;

std::string HexDump::plain(const std::uint8_t* data, std::size_t size)
{
    return render(data, 0, size, Ranges{});
}

std::string HexDump::masked(const std::uint8_t* data, std::size_t size)
{
    return masked(data, size, Extent::Whole);
}

std::string HexDump::masked(const std::uint8_t* data, std::size_t size, Extent extent)
{
    return render(data, 0, size, findKeyMaterial(data, size, extent, nullptr));
}

std::string HexDump::maskedStream(const std::uint8_t* data, std::size_t first, std::size_t last,
                                  const std::vector<std::uint8_t>& versions)
{
    if (data == nullptr || last <= first)
        return std::string();
    return render(data, first, last, findKeyMaterial(data, last, Extent::Whole, &versions));
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t size)
{
    return keyMaterial(data, size, Extent::Whole);
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t size, Extent extent)
{
    return findKeyMaterial(data, size, extent, nullptr);
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last)
{
    if (data == nullptr || last <= first)
        return Ranges{};
    Ranges ranges = keyMaterial(data + first, last - first);
    for (Range& range : ranges)
    {
        range.first += first;
        range.last += first;
    }
    return ranges;
}

HexDump::Ranges HexDump::vexoKeyMaterial(const std::uint8_t* data, std::size_t first, std::size_t last)
{
    Ranges ranges;
    if (data == nullptr || last < first || last - first < VexoHead)
        return ranges;
    const std::uint8_t* frame = data + first;
    if (!carriesServerItems(frame[1], static_cast<std::uint16_t>((frame[4] << 8) | frame[5])))
        return ranges;
    // Each step passes at least an item head, so the walk ends at the frame's end.
    for (std::size_t at = first + VexoHead; last - at >= VexoItemHead;)
    {
        const auto id = static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
        const std::size_t begin = at + VexoItemHead;
        const std::size_t end = std::min(last, begin + data[at + 2]);
        if (id == VexoClientKeyItem && begin < end)
            ranges.push_back(Range{begin, end});
        at = end;
    }
    return ranges;
}

HexDump::Range HexDump::apduKeyMaterial(const std::uint8_t* apdu, std::size_t size)
{
    return apduKeyMaterial(apdu, size, Extent::Whole);
}

HexDump::Range HexDump::apduKeyMaterial(const std::uint8_t* apdu, std::size_t size, Extent extent)
{
    if (apdu == nullptr || size < 2)
        return Range{};
    if (longApci(apdu) == SecureApci)
    {
        // The APDU between sequence number and authentication code; the code itself is no
        // secret. A head may end before the code, so its inner APDU runs to the head's end.
        const std::size_t mac = extent == Extent::Whole ? SecureMacSize : 0;
        if (size <= SecureHead + mac || (apdu[2] & ScfAlgorithmAndService) != ScfAuthenticatedData)
            return Range{};
        const Range inner = apduKeyMaterial(apdu + SecureHead, size - SecureHead - mac, extent);
        if (inner.first >= inner.last)
            return Range{};
        return Range{SecureHead + inner.first, SecureHead + inner.last};
    }
    for (const auto& rule : Rules)
    {
        if (!matches(rule, apdu, size, extent) || rule.first >= size)
            continue;
        const std::size_t last = rule.count == 0 ? size : std::min(size, rule.first + rule.count);
        return Range{rule.first, last};
    }
    return Range{};
}

} // namespace tarvo::utility
