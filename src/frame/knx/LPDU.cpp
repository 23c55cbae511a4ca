/*
 * Reads, edits, classifies and exports a link-layer message held in one contiguous buffer. Each
 * access works out the field's offset from the current length of additional information, so no
 * offset is stored and a change of that length takes effect at the next call. The part getters
 * bind mutable member views to the octets found, while the setters copy octets in and may lengthen
 * the message. Writing an APDU also fixes the message's end and its NPDU length. The free
 * functions at the end build on these getters to find the APCI, the typed APDU and the kind of
 * data PDU.
 */
#include "frame/knx/LPDU.h"

#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/NestedPart.h"
#include "frame/knx/Apci.h"
#include "frame/knx/GenericAdditionalInfo.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace tarvo::frame::knx {

namespace {

const std::string& KeyName = utility::lastingText("frame.name");
const std::string& KeyProtocol = utility::lastingText("frame.protocol");

/// The link-layer data messages.
constexpr std::uint8_t MessageCodes[] = {0x11, 0x29, 0x2E, 0x41};

// What a PDU kind demands of the destination address. Inside LPDU's member functions the same name
// means the field descriptor of the class, so this enum is meant for the free functions here.
enum class Destination
{
    Zero,
    NotZero,
    Any
};

/// The data PDUs that share one TPCI pattern, by destination address type and destination.
struct LinkPdu
{
    TpduKind kind;
    std::uint8_t addressType;
    Destination destination;
};

// With address type 1, destination 0x0000 fits the broadcast rows and 0x0901 the group row. With
// address type 0 every destination fits, zero included.
constexpr LinkPdu LinkPdus[] = {
    {TpduKind::DataBroadcast, 1, Destination::Zero},
    {TpduKind::DataSystemBroadcast, 1, Destination::Zero},
    {TpduKind::DataGroup, 1, Destination::NotZero},
    {TpduKind::DataIndividual, 0, Destination::Any},
};

// Checks the address type, then the destination, then the TPCI through isTpduKind. The kind must
// have a row in LinkPdus, as the four kinds passed below do; a new caller needs a new row first.
bool isLinkPdu(const LPDU& lpdu, TpduKind kind)
{
    const LinkPdu* pdu = std::find_if(std::begin(LinkPdus), std::end(LinkPdus),
                                      [kind](const LinkPdu& p) { return p.kind == kind; });
    if (lpdu.getControlField2().getDestinationAddressType() != pdu->addressType)
        return false;
    // Compares two truth values. Destination 0x0901 gives false on the left; a NotZero row also
    // gives false and passes, while a Zero row gives true and is rejected.
    if (pdu->destination != Destination::Any && (lpdu.getDestination() == 0) != (pdu->destination == Destination::Zero))
        return false;
    return isTpduKind(lpdu.getTpdu(), kind);
}

} // namespace

LPDU::LPDU()
    : CemiMessage(HeaderSize, DefaultCapacity)
{
}

LPDU::LPDU(std::uint8_t messageCode)
    : LPDU()
{
    // The delegated constructor has already laid out the zero header, so the code has an octet to
    // go into.
    setMessageCode(messageCode);
}

LPDU::LPDU(const std::vector<std::uint8_t>& octets)
    : CemiMessage(octets)
{
}

LPDU::LPDU(std::uint8_t* data, std::size_t size, Mode mode)
    : CemiMessage(data, size, mode)
{
}

LPDU::LPDU(const LPDU& other)
    : CemiMessage(other)
{
}

LPDU& LPDU::operator=(const LPDU& other)
{
    assign(other);
    return *this;
}

LPDU::~LPDU() = default;

void LPDU::setControlField1(const ControlField1& field)
{
    setOctet(ControlField1Octet, field);
}

void LPDU::setControlField2(const ControlField2& field)
{
    setOctet(ControlField2Octet, field);
}

void LPDU::setNPDU(const NPDU& npdu)
{
    setOctet(NpduOctet, npdu);
}

void LPDU::setTPDU(const TPDU& tpdu)
{
    setOctet(TpduOctet, tpdu);
}

// Shared by the four part setters. With no additional information the TPCI is octet 9, so setting
// it on a 4-octet message zeroes octets 4 to 8 and then places the view at 9.
void LPDU::setOctet(const FieldDescriptor& field, const Buffer& view)
{
    const std::size_t at = FrameCodec::offsetOf(*this, field);
    const std::size_t size = getSize();
    if (size < at)
    {
        // a message that ends before the field: the octets up to it read as zero
        setCapacity(at);
        // The capacity is raised first because setSize throws beyond it. The pointer is fetched
        // only afterwards, as growth can move the octets.
        setSize(at);
        std::memset(getPointer() + size, 0, at - size);
    }
    setBuffer(at, view);
}

ControlField1& LPDU::getControlField1()
{
    return bind(_controlField1, FrameCodec::readBytes(*this, ControlField1Octet));
}

// Const, yet it rebinds the mutable member view, so threads that share one message need a lock
// even for these getters.
const ControlField1& LPDU::getControlField1() const
{
    return bind(_controlField1, FrameCodec::readBytes(*this, ControlField1Octet));
}

ControlField2& LPDU::getControlField2()
{
    return bind(_controlField2, FrameCodec::readBytes(*this, ControlField2Octet));
}

const ControlField2& LPDU::getControlField2() const
{
    return bind(_controlField2, FrameCodec::readBytes(*this, ControlField2Octet));
}

NPDU& LPDU::getNpdu()
{
    return bind(_npdu, FrameCodec::readBytes(*this, NpduOctet));
}

const NPDU& LPDU::getNpdu() const
{
    return bind(_npdu, FrameCodec::readBytes(*this, NpduOctet));
}

TPDU& LPDU::getTpdu()
{
    return bind(_tpdu, FrameCodec::readBytes(*this, TpduOctet));
}

const TPDU& LPDU::getTpdu() const
{
    return bind(_tpdu, FrameCodec::readBytes(*this, TpduOctet));
}

// Serves single octets and, through the Apdu field, the whole tail. Without copy the result views
// the message and is valid only while its octets stay in place.
Buffer LPDU::octetOf(const FieldDescriptor& field, bool copy) const
{
    const Buffer octet = FrameCodec::readBytes(*this, field);
    return copy ? Buffer(octet.getVector()) : octet;
}

Buffer LPDU::getControlField1Buffer(bool copy) const
{
    return octetOf(ControlField1Octet, copy);
}

Buffer LPDU::getControlField2Buffer(bool copy) const
{
    return octetOf(ControlField2Octet, copy);
}

Buffer LPDU::getNpduBuffer(bool copy) const
{
    return octetOf(NpduOctet, copy);
}

Buffer LPDU::getTpduBuffer(bool copy) const
{
    return octetOf(TpduOctet, copy);
}

// Source follows the two control fields: octets 4-5 without additional information, octets 7-8
// with 3 octets of it.
std::uint16_t LPDU::getSource() const
{
    return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, Source));
}

void LPDU::setSource(std::uint16_t address)
{
    FrameCodec::writeNumber(*this, Source, address);
}

std::uint16_t LPDU::getDestination() const
{
    return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, Destination));
}

void LPDU::setDestination(std::uint16_t address)
{
    FrameCodec::writeNumber(*this, Destination, address);
}

Buffer LPDU::getApduBuffer(bool copy) const
{
    return octetOf(Apdu, copy);
}

bool LPDU::hasApdu() const
{
    return holdsApdu();
}

void LPDU::setAPDU(const Buffer& apdu)
{
    const std::size_t tpci = index(TpduOctet.octet);
    // An empty APDU still counts 1, the TPCI octet that stays in the message.
    const std::size_t count = apdu.isEmpty() ? 1 : apdu.getSize();
    // One octet cannot hold an APCI, whose lower bits lie in the octet behind the TPCI.
    if (!apdu.isEmpty() && count < 2)
        throw BufferTooSmallException(FrameErrorBufferTooSmall);
    if (count > MaxApduSize)
        throw Poco::RangeException(
            fmt::format("APDU of {} octets; the NPDU length octet counts at most {}", count, MaxApduSize));
    const std::size_t size = getSize();
    // For a 3-octet APDU and no additional information this is 9 + 3 = 12, and the NPDU length
    // becomes 2.
    const std::size_t newSize = tpci + count;
    setSize(newSize); // OutOfBoundsException beyond the capacity, with nothing changed
    if (newSize > size)
        std::memset(getPointer() + size, 0, newSize - size); // octets that were never part of the message
    if (!apdu.isEmpty())
    {
        // Read before the TPCI octet is written: the APDU may view this very message.
        const auto apciHigh = static_cast<std::uint8_t>(apdu.get(0) & 0x03);
        // The ranges can overlap when the APDU views this message, hence memmove and not memcpy.
        std::memmove(getPointer() + tpci + 1, apdu.getPointer() + 1, count - 1);
        // Only bits 1-0 are replaced: a TPCI octet 0x43 with a first APDU octet 0x01 becomes 0x41.
        clearBits(tpci, 0x03);
        setOr(tpci, apciHigh);
    }
    // The limit of 256 keeps this at 255 or less, so the cast loses nothing.
    getNpdu().setLength(static_cast<std::uint8_t>(count - 1));
}

bool LPDU::isValid() const
{
    // Must come first, so that the message code is read only from a message long enough to have
    // one.
    if (!holdsHeader())
        return false;
    return std::find(std::begin(MessageCodes), std::end(MessageCodes), getMessageCode()) != std::end(MessageCodes);
}

// Leaves the octets as they are, so calling it on a filled message does not reset it.
void LPDU::initDefaults()
{
}

void LPDU::toPropertyCollection(utility::PropertyCollection& collection) const
{
    collection.setProperty(AdditionalInfoLength.key, getAdditionalInfoLength());

    // Stays at this value if control field 1 cannot be read, so the additional information is
    // still exported.
    std::uint8_t systemBroadcast = GenericAdditionalInfo::UnknownBroadcast;
    try
    {
        systemBroadcast = getControlField1().getSystemBroadcastFlag();
    }
    catch (const Poco::Exception&)
    {
        // no control field 1: the RF address stays unnamed
    }

    joinAdditionalInfo(collection, systemBroadcast);

    // The getters are handed over as callables so that one that throws does so inside joinPart,
    // where a failing part is dropped without ending the export.
    joinPart(collection, NpduOctet.key, [this]() -> const NPDU& { return getNpdu(); });
    joinPart(collection, TpduOctet.key, [this]() -> const TPDU& { return getTpdu(); });
    if (hasApdu())
        joinApdu(collection, getApduBuffer(false));
    joinPart(collection, ControlField1Octet.key, [this]() -> const ControlField1& { return getControlField1(); });
    joinPart(collection, ControlField2Octet.key, [this]() -> const ControlField2& { return getControlField2(); });

    collection.setProperty(KeyName, std::string("LPDU"));
    collection.setProperty(KeyProtocol, std::string("knx"));
    // An exception from these direct reads goes to the caller, with the parts joined so far left
    // in the collection.
    collection.setProperty(MessageCode.key, getMessageCode());
    collection.setProperty(Source.key, getSource());
    collection.setProperty(Destination.key, getDestination());

    writeFrameData(collection);
}

void LPDU::toPropertyCollection(utility::PropertyCollection& collection, std::uint8_t messageCode,
                                std::uint16_t source, std::uint16_t destination)
{
    FrameCodec::writeStatic(collection, MessageCode, messageCode);
    FrameCodec::writeStatic(collection, Source, source);
    FrameCodec::writeStatic(collection, Destination, destination);
}

std::uint16_t getApci(const LPDU& lpdu)
{
    lpdu.get(lpdu.index(LPDU::TpduOctet.octet)); // OutOfBoundsException for a message that ends before its TPCI
    // Picks the overload that takes a Buffer, so this is not a recursive call.
    return getApci(lpdu.getApduBuffer(false));
}

std::shared_ptr<Buffer> createPolymorphicAPDU(const LPDU& lpdu, bool copy)
{
    if (!lpdu.hasApdu())
        return nullptr;
    return createPolymorphicAPDU(lpdu.getApduBuffer(false), copy);
}

bool is_T_DATA_BROADCAST_PDU(const LPDU& lpdu)
{
    return isLinkPdu(lpdu, TpduKind::DataBroadcast);
}

bool is_T_DATA_SYSTEM_BROADCAST_PDU(const LPDU& lpdu)
{
    return isLinkPdu(lpdu, TpduKind::DataSystemBroadcast);
}

bool is_T_DATA_GROUP_PDU(const LPDU& lpdu)
{
    return isLinkPdu(lpdu, TpduKind::DataGroup);
}

bool is_T_DATA_INDIVIDUAL_PDU(const LPDU& lpdu)
{
    return isLinkPdu(lpdu, TpduKind::DataIndividual);
}

} // namespace tarvo::frame::knx
