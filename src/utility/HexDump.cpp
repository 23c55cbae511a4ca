#include "utility/HexDump.h"

#include "utility/Lasting.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

namespace tarvo::utility {

namespace {

using Extent = HexDump::Extent;
using Range = HexDump::Range;
using Ranges = HexDump::Ranges;
using Versions = KnxNetIpFraming::Versions;

// ---------------------------------------------------------------------------------------------
// Key rules: where key material lies in an APDU or a local device management message.

/// What a rule's code is: the APCI of an APDU, or the message code of a cEMI local device
/// management message.
enum class Frame : std::uint8_t
{
    Apdu,
    Local
};

/// How a rule names the interface object and property.
enum class Addressing : std::uint8_t
{
    None,     // the service is enough
    Basic,    // APDU: 8-bit property id in octet 3
    Extended, // APDU: 16-bit object type in octets 2..3, 12-bit property id in octets 5..6
    Local,    // cEMI M_ message: 16-bit object type in octets 1..2, property id in octet 4
};

constexpr std::uint16_t AnyProperty = 0xFFFF;

/// One kind of message that carries key material, and where the key lies in it.
struct KeyRule
{
    Frame frame;
    std::uint16_t code;
    Addressing addressing;
    std::uint16_t objectType;
    std::uint16_t propertyId; // AnyProperty: every property of the object
    int itemOffset;           // octet that must hold itemValue; -1 for none
    std::uint8_t itemValue;
    std::size_t first;        // first hidden octet
    std::size_t count;        // hidden octets; 0 hides everything up to the end
    std::size_t minSize = 0;  // a whole message holds at least this many octets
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
    {Frame::Apdu, 0x3D1, Addressing::None, 0, 0, -1, 0, 3, 4},
    // A_Key_Write: level, then the 32-bit key.
    {Frame::Apdu, 0x3D3, Addressing::None, 0, 0, -1, 0, 3, 4},
    // A_FunctionPropertyExtCommand to the FDSK property: two command octets, then the key.
    {Frame::Apdu, 0x1D4, Addressing::Extended, SecurityObject, FdskProperty, -1, 0, 9, 0},
    // OEM authorise command: 0x00, sub-command, then the OEM key.
    {Frame::Apdu, 0x1D4, Addressing::Extended, OemProductionObject, OemAuthorizeProperty, -1, 0, 9, 0},
    // OEM production item write of the FDSK: 0x00, 0x00, item 1, then the FDSK.
    {Frame::Apdu, 0x1D4, Addressing::Extended, OemProductionObject, OemProductionItemProperty, 9, OemFdskItem, 10, 0},
    // A_FunctionPropertyExtStateRead of the FDSK property: its data.
    {Frame::Apdu, 0x1D5, Addressing::Extended, SecurityObject, FdskProperty, -1, 0, 7, 0},
    // A_FunctionPropertyExtStateResponse of the FDSK property and of the OEM production object
    // (the OEM key echoed, the FDSK item read back): everything behind the return code.
    {Frame::Apdu, 0x1D6, Addressing::Extended, SecurityObject, FdskProperty, -1, 0, 8, 0},
    {Frame::Apdu, 0x1D6, Addressing::Extended, OemProductionObject, AnyProperty, -1, 0, 8, 0},
    // A_FunctionPropertyCommand to the FDSK property id: two command octets, then the key.
    {Frame::Apdu, 0x2C7, Addressing::Basic, 0, FdskProperty, -1, 0, 6, 0},
    // A_FunctionPropertyStateRead and _Response of the FDSK property id: the data.
    {Frame::Apdu, 0x2C8, Addressing::Basic, 0, FdskProperty, -1, 0, 4, 0},
    {Frame::Apdu, 0x2C9, Addressing::Basic, 0, FdskProperty, -1, 0, 5, 0},
    // Extended property values of the security object (response, writes, info report): the
    // data behind the element count and start index.
    {Frame::Apdu, 0x1CD, Addressing::Extended, SecurityObject, AnyProperty, -1, 0, 10, 0},
    {Frame::Apdu, 0x1CE, Addressing::Extended, SecurityObject, AnyProperty, -1, 0, 10, 0},
    {Frame::Apdu, 0x1D0, Addressing::Extended, SecurityObject, AnyProperty, -1, 0, 10, 0},
    {Frame::Apdu, 0x1D1, Addressing::Extended, SecurityObject, AnyProperty, -1, 0, 10, 0},
    // A_DomainAddressSerialNumber_Response over KNXnet/IP: serial number, multicast address,
    // routing security version, then the 16-octet backbone key.
    {Frame::Apdu, 0x3ED, Addressing::None, 0, 0, -1, 0, 13, 16, IpSerialNumberResponseSize},
    // Local device management of the security object: the data of property writes, reads and
    // information (behind the 7-octet property header), of function-property commands and
    // state reads (behind the 5-octet header) and of their confirmation (behind the return code).
    {Frame::Local, 0xF5, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 7, 0}, // M_PropWrite.con
    {Frame::Local, 0xF6, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 7, 0}, // M_PropWrite.req
    {Frame::Local, 0xF7, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 7, 0}, // M_PropInfo.ind
    {Frame::Local, 0xFB, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 7, 0}, // M_PropRead.con
    {Frame::Local, 0xF8, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 5, 0}, // M_FuncPropCommand.req
    {Frame::Local, 0xF9, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 5, 0}, // M_FuncPropStateRead.req
    {Frame::Local, 0xFA, Addressing::Local, SecurityObject, AnyProperty, -1, 0, 6, 0}, // M_FuncProp*.con
};

/// S-A_Data: APCI, security control field, 6-octet sequence number, the secured APDU and a
/// 4-octet authentication code. Algorithm 0 authenticates only, so the APDU is in the clear.
constexpr std::uint16_t SecureApci = 0x3F1;
constexpr std::size_t SecureHead = 9;
constexpr std::size_t SecureMacSize = 4;
constexpr std::uint8_t ScfAlgorithmAndService = 0x77;
constexpr std::uint8_t ScfAuthenticatedData = 0x00;

std::uint16_t longApci(const std::uint8_t* apdu)
{
    return static_cast<std::uint16_t>(((apdu[0] & 0x03u) << 8) | apdu[1]);
}

/// Whether the rule is the one of the message. A head may belong to a message of any size, so
/// the rule's least size is asked of whole messages only; the addressing octets always come
/// before the key, so a head too short to show them shows no key octet either.
bool matches(const KeyRule& rule, const std::uint8_t* octets, std::size_t size, Extent extent)
{
    if (rule.frame == Frame::Apdu ? size < 2 || longApci(octets) != rule.code : size < 1 || octets[0] != rule.code)
        return false;
    if (extent == Extent::Whole && size < rule.minSize)
        return false;
    std::uint16_t objectType = rule.objectType;
    std::uint16_t propertyId = 0;
    switch (rule.addressing)
    {
    case Addressing::None:
        return true;
    case Addressing::Basic:
        if (size < 4)
            return false;
        propertyId = octets[3];
        break;
    case Addressing::Extended:
        if (size < 7)
            return false;
        objectType = static_cast<std::uint16_t>((octets[2] << 8) | octets[3]);
        propertyId = static_cast<std::uint16_t>(((octets[5] & 0x0Fu) << 8) | octets[6]);
        break;
    case Addressing::Local:
        if (size < 5)
            return false;
        objectType = static_cast<std::uint16_t>((octets[1] << 8) | octets[2]);
        propertyId = octets[4];
        break;
    }
    if (objectType != rule.objectType || (rule.propertyId != AnyProperty && propertyId != rule.propertyId))
        return false;
    if (rule.itemOffset >= 0)
    {
        const auto offset = static_cast<std::size_t>(rule.itemOffset);
        if (size <= offset || octets[offset] != rule.itemValue)
            return false;
    }
    return true;
}

/// The key octets of a message of the frame kind by the first rule that is its own.
Range ruleRange(Frame frame, const std::uint8_t* octets, std::size_t size, Extent extent)
{
    for (const auto& rule : Rules)
    {
        if (rule.frame != frame || !matches(rule, octets, size, extent) || rule.first >= size)
            continue;
        const std::size_t last = rule.count == 0 ? size : std::min(size, rule.first + rule.count);
        return Range{rule.first, last};
    }
    return Range{};
}

// ---------------------------------------------------------------------------------------------
// The structures the dump places.

/// How a cEMI message is laid out behind its message code.
enum class Layout : std::uint8_t
{
    LinkData,             // additional information, then control fields, addresses, length, TPDU
    Raw,                  // additional information, then a twisted-pair frame with its checksum
    Property,             // the 7-octet property header, then data
    FunctionRequest,      // the 5-octet function property header, then data
    FunctionConfirmation, // the function property header, a return code, then data
    Reset,                // the message code alone
};

struct MessageShape
{
    std::uint8_t code;
    Layout layout;
};

/// The cEMI messages the dump knows; any other message code is not placed.
constexpr MessageShape Messages[] = {
    {0x11, Layout::LinkData},             // L_Data.req
    {0x29, Layout::LinkData},             // L_Data.ind
    {0x2E, Layout::LinkData},             // L_Data.con
    {0x41, Layout::LinkData},             // T_Data_Connected.req
    {0x4A, Layout::LinkData},             // T_Data_Individual.req
    {0x89, Layout::LinkData},             // T_Data_Connected.ind
    {0x94, Layout::LinkData},             // T_Data_Individual.ind
    {0x10, Layout::Raw},                  // L_Raw.req
    {0x2B, Layout::Raw},                  // L_Busmon.ind
    {0x2D, Layout::Raw},                  // L_Raw.ind
    {0x2F, Layout::Raw},                  // L_Raw.con
    {0xF5, Layout::Property},             // M_PropWrite.con
    {0xF6, Layout::Property},             // M_PropWrite.req
    {0xF7, Layout::Property},             // M_PropInfo.ind
    {0xFB, Layout::Property},             // M_PropRead.con
    {0xFC, Layout::Property},             // M_PropRead.req
    {0xF8, Layout::FunctionRequest},      // M_FuncPropCommand.req
    {0xF9, Layout::FunctionRequest},      // M_FuncPropStateRead.req
    {0xFA, Layout::FunctionConfirmation}, // M_FuncPropCommand.con, M_FuncPropStateRead.con
    {0xF0, Layout::Reset},                // M_Reset.ind
    {0xF1, Layout::Reset},                // M_Reset.req
};

constexpr std::size_t PropertyHeader = 7;
constexpr std::size_t FunctionHeader = 5;
constexpr std::size_t LinkHeader = 7; // control 1, control 2, source, destination, length

const MessageShape* messageShape(std::uint8_t code)
{
    const auto found = std::find_if(std::begin(Messages), std::end(Messages),
                                    [code](const MessageShape& shape) { return shape.code == code; });
    return found == std::end(Messages) ? nullptr : found;
}

/// What follows the connection header and the fixed octets of a KNXnet/IP body.
enum class Tail : std::uint8_t
{
    None,       // nothing
    Structures, // structures that each begin with their own length (HPAI, CRI, CRD, DIB, SRP)
    Octets,     // octets of no key (a feature value)
    Cemi,       // a cEMI message
    Vexo,       // a Vexo service frame
};

/// The body of a KNXnet/IP service: a connection header (4 octets, the first its length), then
/// fixed octets of no key, then the tail.
struct ServiceShape
{
    std::uint16_t serviceType;
    bool connectionHeader;
    std::uint8_t fixed;
    Tail tail;
};

/// The services the dump knows; the body of any other service is not placed.
constexpr ServiceShape Services[] = {
    {0x0201, false, 0, Tail::Structures}, // SEARCH_REQUEST
    {0x0202, false, 0, Tail::Structures}, // SEARCH_RESPONSE
    {0x0203, false, 0, Tail::Structures}, // DESCRIPTION_REQUEST
    {0x0204, false, 0, Tail::Structures}, // DESCRIPTION_RESPONSE
    {0x0205, false, 0, Tail::Structures}, // CONNECT_REQUEST
    {0x0206, false, 2, Tail::Structures}, // CONNECT_RESPONSE: channel, status
    {0x0207, false, 2, Tail::Structures}, // CONNECTIONSTATE_REQUEST: channel, reserved
    {0x0208, false, 2, Tail::None},       // CONNECTIONSTATE_RESPONSE: channel, status
    {0x0209, false, 2, Tail::Structures}, // DISCONNECT_REQUEST: channel, reserved
    {0x020A, false, 2, Tail::None},       // DISCONNECT_RESPONSE: channel, status
    {0x020B, false, 0, Tail::Structures}, // SEARCH_REQUEST_EXTENDED
    {0x020C, false, 0, Tail::Structures}, // SEARCH_RESPONSE_EXTENDED
    {0x0310, true, 0, Tail::Cemi},        // DEVICE_CONFIGURATION_REQUEST
    {0x0311, true, 0, Tail::None},        // DEVICE_CONFIGURATION_ACK
    {0x0420, true, 0, Tail::Cemi},        // TUNNELLING_REQUEST
    {0x0421, true, 0, Tail::None},        // TUNNELLING_ACK
    {0x0422, true, 2, Tail::None},        // TUNNELLING_FEATURE_GET: feature, reserved
    {0x0423, true, 2, Tail::Octets},      // TUNNELLING_FEATURE_RESPONSE: feature, return code, value
    {0x0424, true, 2, Tail::Octets},      // TUNNELLING_FEATURE_SET: feature, reserved, value
    {0x0425, true, 2, Tail::Octets},      // TUNNELLING_FEATURE_INFO: feature, reserved, value
    {0x0530, false, 0, Tail::Cemi},       // ROUTING_INDICATION
    {0x0531, false, 0, Tail::Structures}, // ROUTING_LOST_MESSAGE
    {0x0532, false, 0, Tail::Structures}, // ROUTING_BUSY
    {0x0533, false, 0, Tail::Cemi},       // ROUTING_SYSTEM_BROADCAST
    {0xF080, true, 0, Tail::Vexo},        // Vexo service frame, TCP form
    {0xF081, true, 0, Tail::None},        // Vexo acknowledgement
};

constexpr std::size_t HeaderLength = KnxNetIpFraming::HeaderLength;
constexpr std::size_t ConnectionHeaderLength = 4;

std::uint16_t serviceTypeAt(const std::uint8_t* data, std::size_t at)
{
    return static_cast<std::uint16_t>((data[at + 2] << 8) | data[at + 3]);
}

const ServiceShape* serviceShape(std::uint16_t serviceType)
{
    const auto found = std::find_if(std::begin(Services), std::end(Services),
                                    [serviceType](const ServiceShape& shape) { return shape.serviceType == serviceType; });
    return found == std::end(Services) ? nullptr : found;
}

constexpr bool isCarrier(const ServiceShape& shape)
{
    return shape.tail == Tail::Cemi || shape.tail == Tail::Vexo;
}

constexpr std::size_t carrierCount()
{
    std::size_t count = 0;
    for (const ServiceShape& shape : Services)
        count += isCarrier(shape) ? 1 : 0;
    return count;
}

/// The services of the table that carry telegrams or a Vexo frame, and so may carry key
/// material: looked for at every octet of a dump, so kept apart.
struct Carriers
{
    std::uint16_t types[carrierCount()];
};

constexpr Carriers carriers()
{
    Carriers list{};
    std::size_t n = 0;
    for (const ServiceShape& shape : Services)
        if (isCarrier(shape))
            list.types[n++] = shape.serviceType;
    return list;
}

constexpr Carriers CarrierServices = carriers();

bool carriesKeys(std::uint16_t serviceType)
{
    return std::find(std::begin(CarrierServices.types), std::end(CarrierServices.types), serviceType) !=
           std::end(CarrierServices.types);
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

/// The sub services of the Vexo protocol: requests, their responses (bit 7 set), indications.
bool knownVexoSubService(std::uint8_t subService)
{
    return (subService >= 0x01 && subService <= 0x0D) || (subService >= 0x81 && subService <= 0x8D) ||
           subService == 0xC1 || subService == 0xC2;
}

/// The sub services whose items are server items; GetServerItem.res carries an error code
/// instead when it has no items.
bool carriesServerItems(std::uint8_t subService, std::uint16_t numberOfItems)
{
    return subService == 0x02 || subService == 0xC2 || (subService == 0x81 && numberOfItems > 0);
}

// ---------------------------------------------------------------------------------------------
// The walk that places octets.

/// What a walk found: key material, and the octets it could not place. A strict walk (the
/// dumps) stops placing where a structure does not fit; a lenient one (the decoded forms, which
/// look for key material only) goes on as far as the octets go.
class Walk
{
public:
    explicit Walk(bool strict)
        : _strict(strict)
    {
    }

    bool strict() const { return _strict; }

    void key(Range range, std::size_t offset)
    {
        if (range.first < range.last)
            keys.push_back(Range{offset + range.first, offset + range.last});
    }

    /// The octets [first, last) do not fit their structure. True when the walk goes on over
    /// them all the same (a lenient walk).
    bool unplaced(std::size_t first, std::size_t last)
    {
        if (!_strict)
            return true;
        if (first < last)
            hidden.push_back(Range{first, last});
        return false;
    }

    Ranges keys;
    Ranges hidden;

private:
    bool _strict;
};

/// Whether the entries of a cEMI message's additional information (type, length, data) fill
/// its length; a head may end inside them.
bool additionalInfoFits(const std::uint8_t* message, std::size_t size, Extent extent)
{
    const std::size_t end = 2u + message[1];
    if (extent == Extent::Whole && end > size)
        return false;
    const std::size_t present = std::min(end, size);
    std::size_t at = 2;
    while (at < present)
    {
        if (at + 1 >= present)
            return present < end; // the length octet lies behind the head's end
        const std::size_t next = at + 2u + message[at + 1];
        if (next > end)
            return false;
        at = next;
    }
    return true;
}

/// The APDU [first, last) of data: its key material.
void placeApdu(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    if (first < last)
        walk.key(HexDump::apduKeyMaterial(data + first, last - first, extent), first);
}

/// A link-layer data message whose control field 1 is at data[link]: control fields,
/// addresses, the length L and a TPDU of L + 1 octets up to last.
void placeLinkData(const std::uint8_t* data, std::size_t link, std::size_t last, Extent extent, Walk& walk)
{
    if (last - link < LinkHeader)
    {
        // A head may end before its TPDU; a whole message without one does not fit.
        if (extent == Extent::Whole)
            walk.unplaced(link, last);
        return;
    }
    const std::size_t tpdu = link + LinkHeader;
    const std::size_t declared = data[link + 6] + 1u;
    const std::size_t present = last - tpdu;
    if ((extent == Extent::Whole ? present != declared : present > declared) && !walk.unplaced(tpdu, last))
        return;
    placeApdu(data, tpdu, last, extent, walk);
}

/// Whether the check octet at data[end] is the odd parity, bit by bit, of the octets [first, end).
bool checksumFits(const std::uint8_t* data, std::size_t first, std::size_t end)
{
    std::uint8_t parity = 0;
    for (std::size_t at = first; at < end; ++at)
        parity = static_cast<std::uint8_t>(parity ^ data[at]);
    return static_cast<std::uint8_t>(~parity) == data[end];
}

/// The twisted-pair frame of a raw or busmonitor message at data[raw]: a data frame (control,
/// [extended control,] source, destination, length, TPDU of L + 1 octets, checksum) or an
/// acknowledgement (one octet); poll frames, RF frames and anything else are not placed, nor is
/// the TPDU of a whole frame whose checksum does not fit (octets read in another layout).
void placeRaw(const std::uint8_t* data, std::size_t raw, std::size_t last, Extent extent, Walk& walk)
{
    if (raw >= last)
        return;
    const std::uint8_t control = data[raw];
    if ((control & 0x53u) != 0x10u)
    {
        const bool acknowledgement = control != 0xF0 && (control & 0x33u) == 0;
        walk.unplaced(acknowledgement ? raw + 1 : raw, last);
        return;
    }
    const bool standard = (control & 0x80u) != 0;
    const std::size_t head = standard ? 6 : 7;
    if (last - raw < head)
    {
        if (extent == Extent::Whole)
            walk.unplaced(raw, last);
        return;
    }
    const std::size_t tpdu = raw + head;
    const std::size_t declared = (standard ? (data[raw + 5] & 0x0Fu) : data[raw + 6]) + 1u;
    const std::size_t present = last - tpdu;
    const bool fits = extent == Extent::Whole
                          ? present == declared + 1 && checksumFits(data, raw, tpdu + declared)
                          : present <= declared + 1;
    if (!fits && !walk.unplaced(tpdu, last))
        return;
    // Without the checksum, wherever the head ends.
    const std::size_t end = fits ? std::min(last, tpdu + declared) : last;
    placeApdu(data, tpdu, end, fits ? extent : Extent::Head, walk);
}

/// A local device management message of the fixed header size at data[first].
void placeLocal(const std::uint8_t* data, std::size_t first, std::size_t last, std::size_t header, Extent extent,
                Walk& walk)
{
    if (last - first < header && extent == Extent::Whole && !walk.unplaced(first + 1, last))
        return;
    walk.key(ruleRange(Frame::Local, data + first, last - first, extent), first);
}

/// The cEMI message [first, last) of data.
void placeCemi(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    if (first >= last)
        return;
    const std::uint8_t* message = data + first;
    const std::size_t size = last - first;
    const MessageShape* shape = messageShape(message[0]);
    if (shape == nullptr)
    {
        walk.unplaced(first, last);
        return;
    }
    switch (shape->layout)
    {
    case Layout::Reset:
        walk.unplaced(first + 1, last);
        return;
    case Layout::Property:
        placeLocal(data, first, last, PropertyHeader, extent, walk);
        return;
    case Layout::FunctionRequest:
        placeLocal(data, first, last, FunctionHeader, extent, walk);
        return;
    case Layout::FunctionConfirmation:
        placeLocal(data, first, last, FunctionHeader + 1, extent, walk);
        return;
    case Layout::LinkData:
    case Layout::Raw:
        break;
    }
    if (size < 2)
        return;
    const std::size_t body = first + 2u + message[1];
    if (!additionalInfoFits(message, size, extent) && !walk.unplaced(first + 2, last))
        return;
    if (body >= last)
        return;
    if (shape->layout == Layout::LinkData)
        placeLinkData(data, body, last, extent, walk);
    else
        placeRaw(data, body, last, extent, walk);
}

/// The items of the Vexo service frame [first, last) of data, whatever its main service (at
/// least its fixed part): the client keys of its server items.
void placeServerItems(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    if (!carriesServerItems(data[first + 1], static_cast<std::uint16_t>((data[first + 4] << 8) | data[first + 5])))
        return;
    // Each step passes at least an item head, so the walk ends at the frame's end.
    std::size_t at = first + VexoHead;
    while (last - at >= VexoItemHead)
    {
        const auto id = static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
        const std::size_t begin = at + VexoItemHead;
        const std::size_t end = begin + data[at + 2];
        if (end > last && extent == Extent::Whole && !walk.unplaced(at, last))
            return;
        if (id == VexoClientKeyItem)
            walk.key(Range{begin, std::min(end, last)}, 0);
        at = std::min(end, last);
    }
    if (at < last && extent == Extent::Whole)
        walk.unplaced(at, last);
}

/// The Vexo service frame [first, last) of data: the client keys of its server items.
void placeVexo(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    if (first >= last)
        return;
    const std::size_t size = last - first;
    if (data[first] != VexoServiceFrame)
    {
        walk.unplaced(first, last);
        return;
    }
    if (size < VexoHead)
    {
        if (extent == Extent::Whole)
            walk.unplaced(first + 1, last);
        return;
    }
    if (!knownVexoSubService(data[first + 1]) && !walk.unplaced(first + 1, last))
        return;
    placeServerItems(data, first, last, extent, walk);
}

/// A Vexo host-security wrapper [first, last) of data; a head may not hold the code at its end.
void placeVexoWrapper(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    const std::size_t mac = extent == Extent::Whole ? VexoWrapperMac : 0;
    if (last - first <= VexoWrapperHead + mac)
    {
        if (extent == Extent::Whole)
            walk.unplaced(first + 1, last);
        return;
    }
    placeVexo(data, first + VexoWrapperHead, last - mac, extent, walk);
}

/// The KNXnet/IP datagram [first, last) of data, whose header the caller has found (last is its
/// end, or the end of the octets for a head).
void placeDatagram(const std::uint8_t* data, std::size_t first, std::size_t last, Extent extent, Walk& walk)
{
    const bool whole = extent == Extent::Whole;
    std::size_t at = first + HeaderLength;
    const ServiceShape* shape = serviceShape(serviceTypeAt(data, first));
    if (shape == nullptr)
    {
        walk.unplaced(at, last);
        return;
    }
    if (shape->connectionHeader)
    {
        if (last - at < ConnectionHeaderLength)
        {
            if (whole || at < last)
                walk.unplaced(at, last);
            return;
        }
        // The readers take four octets whatever the length octet says.
        if (data[at] != ConnectionHeaderLength && !walk.unplaced(at, last))
            return;
        // A lenient walk finds the telegram where the length octet puts it.
        at += walk.strict() ? ConnectionHeaderLength : std::max<std::size_t>(data[at], 1);
        if (at > last)
            return;
    }
    if (last - at < shape->fixed)
    {
        if (whole)
            walk.unplaced(at, last);
        return;
    }
    at += shape->fixed;
    switch (shape->tail)
    {
    case Tail::None:
        walk.unplaced(at, last);
        return;
    case Tail::Structures:
        while (at < last)
        {
            const std::size_t length = data[at];
            if (length < 2 || (whole && length > last - at))
            {
                walk.unplaced(at, last);
                return;
            }
            at += std::min(length, last - at);
        }
        return;
    case Tail::Octets:
        return;
    case Tail::Cemi:
        placeCemi(data, at, last, extent, walk);
        return;
    case Tail::Vexo:
        placeVexo(data, at, last, extent, walk);
        return;
    }
}

/// Datagrams of the services that carry telegrams whose header lies at an offset of [from,
/// to), other than the starts the reader found: their key material and what of them cannot be
/// placed is hidden as well. A datagram runs for its total length; one that runs past the
/// octets is placed as a head, and the octets it names beyond them are hidden too (a range past
/// the end, which a stream carries into its next read). One whose total length is below the
/// header's own is placed as a head to the end of the octets.
void placeEmbedded(const std::uint8_t* data, std::size_t from, std::size_t to, std::size_t size, Walk& walk)
{
    if (size < HeaderLength)
        return;
    const std::size_t end = std::min(to, size - HeaderLength + 1);
    for (std::size_t at = from; at < end; ++at)
    {
        // Headers are rare among the octets: the search for their first octet goes fast.
        const void* next = std::memchr(data + at, HeaderLength, end - at);
        if (next == nullptr)
            return;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
        if (!carriesKeys(serviceTypeAt(data, at)))
            continue;
        const std::size_t total = KnxNetIpFraming::totalLength(data, at);
        if (total >= HeaderLength && total <= size - at)
        {
            placeDatagram(data, at, at + total, Extent::Whole, walk);
            continue;
        }
        placeDatagram(data, at, size, Extent::Head, walk);
        if (walk.strict() && total > size - at)
            walk.hidden.push_back(Range{size, at + total});
    }
}

/// The walk over one datagram that a reader takes whole (or over octets that begin no datagram).
void placeWholeDatagram(const std::uint8_t* data, std::size_t size, const Versions& versions, Walk& walk)
{
    if (KnxNetIpFraming::header(data, 0, size, versions) != KnxNetIpFraming::Header::Start)
    {
        walk.unplaced(0, size);
        placeEmbedded(data, 0, size, size, walk);
        return;
    }
    if (KnxNetIpFraming::totalLength(data, 0) == size)
        placeDatagram(data, 0, size, Extent::Whole, walk);
    else
        walk.unplaced(HeaderLength, size);
    placeEmbedded(data, 1, size, size, walk);
}

/// The walk over octets from data[begin] on as a stream reader cuts them into datagrams; the
/// octets before begin are looked at only for datagrams that go on behind them. A strict walk
/// hides a datagram cut by the end of the octets behind its header (until the read that
/// completes it) and hides junk; a lenient one places a cut datagram as a head. inStep is the
/// reader's at data[begin]: a strict walk hides the datagrams that the reader cuts out of step
/// whole, a lenient one places them all the same.
///
/// Headers of carried datagrams are looked for from scanFrom on: a stream's walk over a read
/// passes over the octets that the walks of the reads before have looked at already (what they
/// found reaches this read as the hidden ranges they carried), so that a datagram that stays
/// pending over many reads is not looked through again at each of them.
void placePieces(const std::uint8_t* data, std::size_t begin, std::size_t size, const Versions& versions,
                 Extent extent, Walk& walk, std::size_t scanFrom = 0, bool inStep = true)
{
    const auto embedded = [&](std::size_t from, std::size_t to) {
        placeEmbedded(data, std::max(from, scanFrom), to, size, walk);
    };
    embedded(0, begin);
    for (std::size_t at = begin; at < size;)
    {
        const KnxNetIpFraming::Piece piece = KnxNetIpFraming::next(data, at, size, versions);
        inStep = KnxNetIpFraming::inStepBehind(inStep, piece);
        // Out of step, a datagram is not placed at all.
        const auto placing = [&] { return inStep || walk.unplaced(piece.first, piece.last); };
        switch (piece.kind)
        {
        case KnxNetIpFraming::Kind::Datagram:
            if (placing())
                placeDatagram(data, piece.first, piece.last,
                              piece.last == size && extent == Extent::Head ? Extent::Head : Extent::Whole, walk);
            embedded(piece.first + 1, piece.last);
            break;
        case KnxNetIpFraming::Kind::Cut:
            if (placing() && walk.unplaced(piece.first + HeaderLength, piece.last))
                placeDatagram(data, piece.first, piece.last, Extent::Head, walk);
            embedded(piece.first + 1, piece.last);
            break;
        case KnxNetIpFraming::Kind::Junk:
        case KnxNetIpFraming::Kind::Undecided:
            walk.unplaced(piece.first, piece.last);
            embedded(piece.first, piece.last);
            break;
        }
        at = piece.last;
    }
}

/// The walk over bytes whose first octet tells their kind. A lenient walk takes bytes that begin
/// with a KNXnet/IP header as datagrams back to back, as a stream holds them.
void placeByKind(const std::uint8_t* data, std::size_t size, Extent extent, Walk& walk)
{
    if (size == 0)
        return;
    const std::uint8_t first = data[0];
    if (first == HeaderLength)
    {
        if (walk.strict())
            placeWholeDatagram(data, size, Versions::any(), walk);
        else
            placePieces(data, 0, size, Versions::any(), extent, walk);
        return;
    }
    if (first == VexoServiceFrame && size >= VexoHead)
        placeVexo(data, 0, size, extent, walk);
    else if (first == VexoSecureWrapper)
        placeVexoWrapper(data, 0, size, extent, walk);
    else
        placeCemi(data, 0, size, extent, walk);
    placeEmbedded(data, 0, size, size, walk);
}

// ---------------------------------------------------------------------------------------------
// Rendering.

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr char HiddenText[] = "**";
constexpr std::size_t OctetWidth = 2;
static_assert(sizeof(HiddenText) - 1 == OctetWidth, "a hidden octet is as wide as a shown one");

bool byFirst(const Range& a, const Range& b)
{
    return a.first < b.first;
}

void sortRanges(Ranges& ranges)
{
    if (!std::is_sorted(ranges.begin(), ranges.end(), byFirst))
        std::sort(ranges.begin(), ranges.end(), byFirst);
}

/// Sorted, and overlapping or adjacent ranges joined.
void joinRanges(Ranges& ranges)
{
    sortRanges(ranges);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < ranges.size(); ++i)
    {
        if (kept > 0 && ranges[i].first <= ranges[kept - 1].last)
            ranges[kept - 1].last = std::max(ranges[kept - 1].last, ranges[i].last);
        else
            ranges[kept++] = ranges[i];
    }
    ranges.resize(kept);
}

void appendHiddenCount(std::string& text, std::size_t count)
{
    text += '(';
    text += std::to_string(count);
    text += count == 1 ? " octet hidden)" : " octets hidden)";
}

/// The octets [first, last) of data as LoggerFormatter::toHex renders them, those in keys shown
/// as MaskedByte, each run of hidden ones as its count. keys is sorted by first octet (its ranges
/// may overlap), hidden is joined; both may reach past the rendered octets.
std::string render(const std::uint8_t* data, std::size_t first, std::size_t last, const Ranges& keys,
                   const Ranges& hidden)
{
    if (data == nullptr || last <= first)
        return std::string();
    auto run = hidden.begin();
    while (run != hidden.end() && run->last <= first)
        ++run;
    auto key = keys.begin();
    if (run == hidden.end() || run->first >= last)
    {
        // Nothing hidden as a run: the text has its length from the start, one allocation; every
        // octet is written, then the key octets are masked over.
        std::string text((last - first) * (OctetWidth + 1) - 1, ' ');
        char* out = &text[0];
        for (std::size_t at = first; at < last; ++at)
        {
            out[0] = HexDigits[data[at] >> 4];
            out[1] = HexDigits[data[at] & 0x0F];
            out += OctetWidth + 1;
        }
        for (; key != keys.end(); ++key)
        {
            for (std::size_t at = std::max(key->first, first); at < std::min(key->last, last); ++at)
            {
                char* masked = &text[(at - first) * (OctetWidth + 1)];
                masked[0] = HiddenText[0];
                masked[1] = HiddenText[1];
            }
        }
        return text;
    }
    std::string text;
    text.reserve((last - first) * (OctetWidth + 1));
    for (std::size_t at = first; at < last;)
    {
        while (run != hidden.end() && run->last <= at)
            ++run;
        if (at != first)
            text += ' ';
        if (run != hidden.end() && run->first <= at)
        {
            const std::size_t end = std::min(last, run->last);
            appendHiddenCount(text, end - at);
            at = end;
            continue;
        }
        while (key != keys.end() && key->last <= at)
            ++key;
        if (key != keys.end() && key->first <= at)
            text += HiddenText;
        else
        {
            text += HexDigits[data[at] >> 4];
            text += HexDigits[data[at] & 0x0F];
        }
        ++at;
    }
    return text;
}

std::string renderWalk(const std::uint8_t* data, std::size_t first, std::size_t last, Walk& walk)
{
    sortRanges(walk.keys);
    joinRanges(walk.hidden);
    return render(data, first, last, walk.keys, walk.hidden);
}

Ranges keysOf(Walk& walk)
{
    sortRanges(walk.keys);
    return std::move(walk.keys);
}

} // namespace

const std::string& HexDump::MaskedByte = lastingText(HiddenText);

std::string HexDump::plain(const std::uint8_t* data, std::size_t size)
{
    return render(data, 0, size, Ranges{}, Ranges{});
}

std::string HexDump::hidden(std::size_t size)
{
    std::string text;
    if (size > 0)
        appendHiddenCount(text, size);
    return text;
}

std::string HexDump::cemi(const std::uint8_t* data, std::size_t size, Extent extent)
{
    // A frame that is its message alone.
    return carrying(data, size, 0, size, extent);
}

std::string HexDump::datagram(const std::uint8_t* data, std::size_t size, const Versions& versions)
{
    if (data == nullptr || size == 0)
        return std::string();
    Walk walk(true);
    placeWholeDatagram(data, size, versions, walk);
    return renderWalk(data, 0, size, walk);
}

std::string HexDump::stream(const StreamRead& read, const Versions& versions, Ranges& carried)
{
    if (read.data == nullptr || read.last <= read.first || read.first < read.context)
    {
        carried.clear();
        return std::string();
    }
    Walk walk(true);
    walk.hidden.swap(carried);
    // The walks before looked for headers as far as a whole one could lie in their octets: up
    // to HeaderLength - 1 octets before the end of what they looked through.
    const std::size_t scanned = std::min(read.scanned, read.first);
    const std::size_t scanFrom = scanned - std::min(scanned, HeaderLength - 1);
    placePieces(read.data, read.context, read.last, versions, Extent::Whole, walk, scanFrom, read.inStep);
    std::string text = renderWalk(read.data, read.first, read.last, walk);
    carried.clear();
    for (const Ranges* ranges : {&walk.keys, &walk.hidden})
        for (const Range& range : *ranges)
            if (range.last > read.last)
                carried.push_back(Range{std::max(range.first, read.last), range.last});
    return text;
}

std::string HexDump::masked(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return std::string();
    Walk walk(true);
    placeByKind(data, size, Extent::Whole, walk);
    return renderWalk(data, 0, size, walk);
}

std::string HexDump::carrying(const std::uint8_t* data, std::size_t size, std::size_t first, std::size_t last,
                              Extent extent)
{
    if (data == nullptr || size == 0)
        return std::string();
    first = std::min(first, size);
    last = std::min(std::max(last, first), size);
    Walk walk(true);
    placeCemi(data, first, last, extent, walk);
    walk.unplaced(last, size);
    placeEmbedded(data, 0, size, size, walk);
    return renderWalk(data, 0, size, walk);
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t size)
{
    return keyMaterial(data, size, Extent::Whole);
}

HexDump::Ranges HexDump::keyMaterial(const std::uint8_t* data, std::size_t size, Extent extent)
{
    if (data == nullptr || size == 0)
        return Ranges{};
    Walk walk(false);
    placeByKind(data, size, extent, walk);
    return keysOf(walk);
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
    if (data == nullptr || last < first || last - first < VexoHead)
        return Ranges{};
    Walk walk(false);
    placeServerItems(data, first, last, Extent::Whole, walk);
    return keysOf(walk);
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
    return ruleRange(Frame::Apdu, apdu, size, extent);
}

} // namespace tarvo::utility
