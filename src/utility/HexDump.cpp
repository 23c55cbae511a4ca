#include "utility/HexDump.h"

#include "utility/LoggerFormatter.h"

#include <algorithm>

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

std::uint16_t longApci(const std::uint8_t* apdu)
{
    return static_cast<std::uint16_t>(((apdu[0] & 0x03u) << 8) | apdu[1]);
}

bool matches(const KeyRule& rule, const std::uint8_t* apdu, std::size_t size)
{
    if (size < 2 || size < rule.minSize || longApci(apdu) != rule.apci)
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

/// KNXnet/IP services whose body carries a cEMI message, and whether a connection header
/// comes first.
struct DatagramCarrier
{
    std::uint16_t serviceType;
    bool connectionHeader;
};

constexpr DatagramCarrier Carriers[] = {
    {0x0310, true},  // DEVICE_CONFIGURATION_REQUEST
    {0x0420, true},  // TUNNELLING_REQUEST
    {0x0530, false}, // ROUTING_INDICATION
    {0x0533, false}, // ROUTING_SYSTEM_BROADCAST
};

constexpr std::size_t KnxNetIpHeaderLength = 6;

/// Offset of the cEMI message in a KNXnet/IP datagram of one of those services, or 0. The
/// total length is not compared, so a cut or padded datagram is masked as well. No cEMI
/// message starts with 0x06, the header length of every KNXnet/IP datagram.
std::size_t cemiOffset(const std::uint8_t* data, std::size_t size)
{
    if (size <= KnxNetIpHeaderLength || data[0] != KnxNetIpHeaderLength)
        return 0;
    const auto serviceType = static_cast<std::uint16_t>((data[2] << 8) | data[3]);
    for (const auto& carrier : Carriers)
    {
        if (carrier.serviceType != serviceType)
            continue;
        return carrier.connectionHeader ? KnxNetIpHeaderLength + data[KnxNetIpHeaderLength] : KnxNetIpHeaderLength;
    }
    return 0;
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

/// The bytes with those in hidden shown as MaskedByte; the others as LoggerFormatter::toHex does.
std::string render(const std::uint8_t* data, std::size_t size, const HexDump::Ranges& hidden)
{
    if (data == nullptr || size == 0)
        return std::string();
    std::string text;
    std::size_t at = 0;
    auto append = [&text](const std::string& part) {
        if (part.empty())
            return;
        if (!text.empty())
            text += ' ';
        text += part;
    };
    for (const HexDump::Range& range : hidden)
    {
        const std::size_t last = std::min(range.last, size);
        if (range.first < at || range.first >= last)
            continue;
        append(LoggerFormatter::toHex(data + at, range.first - at));
        for (std::size_t i = range.first; i < last; ++i)
            append(HexDump::MaskedByte);
        at = last;
    }
    append(LoggerFormatter::toHex(data + at, size - at));
    return text;
}

/// The key material of the telegram's APDU (of the cEMI message inside a KNXnet/IP datagram),
/// as one range of the bytes.
HexDump::Range telegramKeyMaterial(const std::uint8_t* data, std::size_t size)
{
    if (const std::size_t cemi = cemiOffset(data, size); cemi != 0)
    {
        if (cemi >= size)
            return HexDump::Range{};
        const HexDump::Range inner = telegramKeyMaterial(data + cemi, size - cemi);
        if (inner.first >= inner.last)
            return HexDump::Range{};
        return HexDump::Range{cemi + inner.first, cemi + inner.last};
    }
    const std::size_t offset = apduOffset(data, size);
    if (offset == 0 || offset >= size)
        return HexDump::Range{};
    const HexDump::Range inApdu = HexDump::apduKeyMaterial(data + offset, size - offset);
    if (inApdu.first >= inApdu.last)
        return HexDump::Range{};
    return HexDump::Range{offset + inApdu.first, offset + inApdu.last};
}

} // namespace

const std::string HexDump::MaskedByte = "**";

std::string HexDump::plain(const std::uint8_t* data, std::size_t size)
{
    return render(data, size, Ranges{});
}

std::string HexDump::masked(const std::uint8_t* data, std::size_t size)
{
    return render(data, size, keyMaterial(data, size));
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return Ranges{};
    if (data[0] == VexoServiceFrame)
        return vexoKeyMaterial(data, 0, size);
    if (data[0] == VexoSecureWrapper && size > VexoWrapperHead + VexoWrapperMac
        && data[VexoWrapperHead] == VexoServiceFrame)
        return vexoKeyMaterial(data, VexoWrapperHead, size - VexoWrapperMac);
    const Range range = telegramKeyMaterial(data, size);
    if (range.first >= range.last)
        return Ranges{};
    return Ranges{range};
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
    if (apdu == nullptr || size < 2)
        return Range{};
    if (longApci(apdu) == SecureApci)
    {
        if (size < SecureHead + SecureMacSize || (apdu[2] & ScfAlgorithmAndService) != ScfAuthenticatedData)
            return Range{};
        // The APDU between sequence number and authentication code; the code itself is no secret.
        const Range inner = apduKeyMaterial(apdu + SecureHead, size - SecureHead - SecureMacSize);
        if (inner.first >= inner.last)
            return Range{};
        return Range{SecureHead + inner.first, SecureHead + inner.last};
    }
    for (const auto& rule : Rules)
    {
        if (!matches(rule, apdu, size) || rule.first >= size)
            continue;
        const std::size_t last = rule.count == 0 ? size : std::min(size, rule.first + rule.count);
        return Range{rule.first, last};
    }
    return Range{};
}

} // namespace tarvo::utility
