/*
 * Decodes cEMI messages that carry a raw frame of the medium, and converts such frames to other
 * cEMI layouts. The twisted-pair side rests on the control octet, which decides the kind of frame,
 * and on index(), which moves the fields of a standard frame one octet forward. An RF frame is
 * first rebuilt by fromRf as an extended frame in this class's own layout, so that one decoder and
 * one key search serve both media. Decoding writes the conversion's keys first and then sets those
 * that must describe the received message, so the order of the writes matters.
 */
#include "frame/knx/Busmonitor.h"

#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/NestedPart.h"
#include "frame/knx/Factory/ApduFactory.h"
#include "frame/knx/GenericAdditionalInfo.h"
#include "frame/knx/RfLayout.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tarvo::frame::knx {

namespace {

/// The messages that carry a raw frame.
constexpr std::uint8_t MessageCodes[] = {0x10, 0x2B, 0x2D, 0x2F};

// The mask leaves out the frame type, repeat and priority bits, so that data frames pass whatever
// these hold: 0xBC (standard) and 0x3C (extended) both give 0x10, while the poll octet 0xF0 gives
// 0x50.
constexpr std::uint8_t DataMask = 0x53;
constexpr std::uint8_t DataPattern = 0x10;
constexpr std::uint8_t PollFrame = 0xF0;
constexpr std::uint8_t AckMask = 0x33;
/// The link-frame offset behind which a standard frame, without control field 2, lies one octet earlier.
constexpr std::size_t LastSharedOffset = 3;

const std::string& KeyFormat = utility::lastingText("frame_format");

constexpr std::uint8_t RawRequest = 0x10;
constexpr std::uint8_t Checksum = 0xFF;
/// Control field 1 of a converted RF frame: extended frame, repeat flag set, low priority; the
/// AET goes to bit 4 (0 system broadcast for a serial number).
constexpr std::uint8_t ConvertedControl1 = 0x2C;

} // namespace

Busmonitor::Busmonitor()
    : CemiMessage(MinSize, DefaultCapacity)
{
}

Busmonitor::Busmonitor(std::uint8_t messageCode)
    : Busmonitor()
{
    setMessageCode(messageCode);
}

Busmonitor::Busmonitor(std::uint8_t* data, std::size_t size, Mode mode)
    : CemiMessage(data, size, mode)
{
}

Busmonitor::~Busmonitor() = default;

// With no additional information, offset 8 is octet 8 in an extended frame and octet 7 in a
// standard one. isExtendedFrame must not go through this method: it reads its flag by a descriptor
// of its own, or the two would call each other without end.
std::size_t Busmonitor::index(std::size_t offset) const
{
    const std::size_t moved = CemiMessage::index(offset);
    return offset <= LastSharedOffset || isExtendedFrame() ? moved : moved - 1;
}

FieldDescriptor Busmonitor::at(const FieldDescriptor& field) const
{
    FieldDescriptor placed = field;
    placed.octet = static_cast<std::uint16_t>(index(field.octet));
    // index() has already added the additional information length; a descriptor still marked as
    // lying behind that length would have it added twice.
    placed.lengthOctet = FieldDescriptor::Fixed;
    return placed;
}

std::uint8_t Busmonitor::control() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, Control));
}

ControlField1& Busmonitor::getControlField1()
{
    return bind(_controlField1, FrameCodec::readBytes(*this, at(ControlField1Octet)));
}

// Rebinds the same mutable member as the other overload, so even const calls write to the object,
// and threads that share one message need a lock.
const ControlField1& Busmonitor::getControlField1() const
{
    return bind(_controlField1, FrameCodec::readBytes(*this, at(ControlField1Octet)));
}

ControlField2& Busmonitor::getControlField2()
{
    return bind(_controlField2, FrameCodec::readBytes(*this, at(ControlField2Octet)));
}

const ControlField2& Busmonitor::getControlField2() const
{
    return bind(_controlField2, FrameCodec::readBytes(*this, at(ControlField2Octet)));
}

NPDU& Busmonitor::getNpdu()
{
    return bind(_npdu, FrameCodec::readBytes(*this, at(NpduOctet)));
}

const NPDU& Busmonitor::getNpdu() const
{
    return bind(_npdu, FrameCodec::readBytes(*this, at(NpduOctet)));
}

TPDU& Busmonitor::getTpdu()
{
    return bind(_tpdu, FrameCodec::readBytes(*this, at(TpduOctet)));
}

const TPDU& Busmonitor::getTpdu() const
{
    return bind(_tpdu, FrameCodec::readBytes(*this, at(TpduOctet)));
}

std::uint16_t Busmonitor::getSource() const
{
    return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, at(Source)));
}

std::uint16_t Busmonitor::getDestination() const
{
    return static_cast<std::uint16_t>(FrameCodec::readNumber(*this, at(Destination)));
}

bool Busmonitor::hasApdu() const
{
    // Finding the TPCI octet reads the length and control octets, which a short message may not
    // have; that failure counts as having no APDU.
    try
    {
        return getSize() >= index(TpduOctet.octet) + 3; // TPCI, one more octet, the checksum
    }
    catch (...)
    {
        return false;
    }
}

Buffer Busmonitor::getApduBuffer(bool copy) const
{
    const std::size_t tpci = index(TpduOctet.octet);
    get(tpci); // OutOfBoundsException when the message ends before its TPCI
    // The check above also keeps this unsigned length from wrapping: the TPCI octet is at most the
    // last octet, where the length becomes 0.
    const Buffer apdu = getBuffer(tpci, getSize() - 1 - tpci);
    return copy ? Buffer(apdu.getVector()) : apdu;
}

std::uint8_t Busmonitor::getChecksum() const
{
    return getSize() == 0 ? 0 : get(getSize() - 1);
}

bool Busmonitor::isDataFrame() const
{
    return (control() & DataMask) == DataPattern;
}

bool Busmonitor::isPollFrame() const
{
    return !isDataFrame() && control() == PollFrame;
}

// For example 0xCC: 0xCC & 0x53 is 0x40, so it is no data frame, and 0xCC & 0x33 is 0.
bool Busmonitor::isAckFrame() const
{
    return !isDataFrame() && !isPollFrame() && (control() & AckMask) == 0;
}

bool Busmonitor::isInvalidFrame() const
{
    return !isDataFrame() && !isPollFrame() && !isAckFrame();
}

bool Busmonitor::isExtendedFrame() const
{
    return FrameCodec::readNumber(*this, FrameTypeFlag) == 0;
}

// Looks at the size and the code alone; the raw frame behind them may still be of the invalid kind
// or end early.
bool Busmonitor::isValid() const
{
    return getSize() >= MinSize
           && std::find(std::begin(MessageCodes), std::end(MessageCodes), getMessageCode()) != std::end(MessageCodes);
}

Buffer Busmonitor::convertToLDataInd() const
{
    if (!isDataFrame())
        throw FrameException("The busmonitor frame is not a data frame", FrameErrorGeneric);
    if (isExtendedFrame())
    {
        std::vector<std::uint8_t> octets(begin(), end() - 1);
        octets[0] = LDataInd;
        return Buffer(octets);
    }
    // The one NPCI octet is split over two octets of the result: 0xE1 gives control field 2 as
    // 0xE0 (address type and hop count) and the NPDU length 0x01.
    const std::uint8_t npci = get(index(NpduOctet.octet));
    const std::uint16_t source = getSource();
    const std::uint16_t destination = getDestination();
    const Buffer apdu = getApduBuffer(false);
    std::vector<std::uint8_t> octets{LDataInd,
                                     0x00,
                                     control(),
                                     static_cast<std::uint8_t>(npci & 0xF0),
                                     static_cast<std::uint8_t>(source >> 8),
                                     static_cast<std::uint8_t>(source),
                                     static_cast<std::uint8_t>(destination >> 8),
                                     static_cast<std::uint8_t>(destination),
                                     static_cast<std::uint8_t>(npci & 0x0F)};
    octets.insert(octets.end(), apdu.begin(), apdu.end());
    return Buffer(octets);
}

Busmonitor Busmonitor::fromRf(const Buffer& rf)
{
    using L = RfLayout;
    if (rf.getSize() < L::MinConvertibleSize)
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    // The link data from KNX-Ctrl on, without the CRC of the last block, then without those of the
    // full blocks before it.
    std::vector<std::uint8_t> data(rf.begin() + L::KnxCtrl.octet, rf.end() - L::CrcSize);
    // Each round closes the gap behind one full block, so the next block starts BlockData further
    // on, not BlockSize. The size is read anew because the vector shrinks.
    for (std::size_t p = 0; p + L::BlockSize < data.size(); p += L::BlockData)
        data.erase(data.begin() + static_cast<long>(p + L::BlockData),
                   data.begin() + static_cast<long>(p + L::BlockSize));
    // Must come before the length is computed, which takes off 2 for the TPCI and this checksum:
    // one octet behind the TPCI makes TpciInData + 3 octets and a length of 1.
    data.push_back(Checksum);
    // The NPDU length counts the octets behind the TPCI, the checksum not.
    data[L::LpciInData] = static_cast<std::uint8_t>(data.size() - L::TpciInData - 2);

    Busmonitor cemi(RawRequest);
    const L::InfoBlock block = L::infoBlock(rf);
    cemi.setAdditionalInfo(Buffer(std::vector<std::uint8_t>(block.begin(), block.end())));
    // Taken after the additional information is set, since its length moves this octet. Control
    // field 1 lies among the offsets that both frame types share, so the frame type, not yet
    // written, is not consulted.
    const std::size_t control = cemi.index(ControlField1Octet.octet);
    // Read from the RF frame, because the NPDU length has already been written into the data at
    // LpciInData.
    const auto aet = static_cast<std::uint8_t>(FrameCodec::readNumber(rf, L::LpciAet));
    const auto lpci = static_cast<std::uint8_t>(FrameCodec::readNumber(rf, L::Lpci));
    const auto knxCtrl = static_cast<std::uint8_t>(FrameCodec::readNumber(rf, L::KnxCtrl));
    // An LPCI of 0xE1 and a KNX-Ctrl of 0x04 give 0xE4.
    const std::uint8_t control2 = static_cast<std::uint8_t>((lpci & 0xF0) | (knxCtrl & 0x0F));
    data[0] = control2; // control field 2 takes the place of KNX-Ctrl
    cemi.setSize(control + 1);
    cemi.set(control, static_cast<std::uint8_t>(ConvertedControl1 | aet << 4));
    cemi.setBuffer(control + 1, Buffer(data));
    return cemi;
}

utility::HexDump::Ranges Busmonitor::rfKeyOctets(const Buffer& rf)
{
    utility::HexDump::Ranges ranges;
    if (rf.getSize() < RfLayout::MinConvertibleSize)
        return ranges;
    const Busmonitor cemi = fromRf(rf);
    if (!cemi.hasApdu())
        return ranges;
    const Buffer apdu = cemi.getApduBuffer(false);
    const utility::HexDump::Range hidden = utility::HexDump::apduKeyMaterial(apdu.getPointer(), apdu.getSize());
    // APDU octet k lies TpciInData + k octets into the CRC-free data and is mapped back one by
    // one. Neighbours extend the last range and a CRC between them opens a new one: octets 20, 21
    // and 24 become {20, 22} and {24, 25}.
    for (std::size_t k = hidden.first; k < hidden.last; ++k)
    {
        const std::size_t at = RfLayout::frameOctetOf(RfLayout::TpciInData + k);
        if (!ranges.empty() && ranges.back().last == at)
            ++ranges.back().last;
        else
            ranges.push_back({at, at + 1});
    }
    return ranges;
}

void Busmonitor::rfToPropertyCollection(utility::PropertyCollection& collection, const Buffer& rf)
{
    const Busmonitor cemi = fromRf(rf);
    // Joined here because the conversion writes these fields itself only when it counts as a data
    // frame: 0x3C & 0x53 is 0x10, but 0x2C & 0x53 is 0.
    joinNestedPart(collection, ControlField1Octet.key, cemi.getControlField1());
    cemi.toPropertyCollection(collection);
    // Follows the decoding of the conversion, which writes its own octets and size under the same
    // two keys.
    std::vector<std::uint8_t> data = rf.getVector();
    FrameCodec::zeroKeyOctets(data, 0, rfKeyOctets(rf));
    collection.setProperty("frame.data", data);
    collection.setProperty("frame.size", static_cast<std::uint64_t>(rf.getSize()));
}

void Busmonitor::toPropertyCollection(utility::PropertyCollection& collection) const
{
    collection.setProperty("frame.name", std::string("Busmonitor"));
    collection.setProperty("frame.protocol", std::string("knx"));
    collection.setProperty(MessageCode.key, getMessageCode());
    collection.setProperty(AdditionalInfoLength.key, getAdditionalInfoLength());
    const std::size_t raw = AdditionalInfoOctet + getAdditionalInfoLength();
    get(raw); // OutOfBoundsException for a message that ends with its additional information
    const Buffer rf(const_cast<std::uint8_t*>(getPointer()) + raw, getSize() - raw, Reference);
    if (!RfLayout::isValid(rf))
    {
        decodeTwistedPair(collection);
        writeFrameData(collection);
        return;
    }
    utility::HexDump::Ranges hidden = rfKeyOctets(rf);
    // The ranges count from the start of the RF frame, but the whole message is written: with raw
    // at 6, {20, 22} becomes {26, 28}.
    for (utility::HexDump::Range& range : hidden)
        range = {range.first + raw, range.last + raw};
    if (rf.getSize() >= RfLayout::MinConvertibleSize)
        decodeRf(collection, rf);
    // Comes after decodeRf, which leaves the octets and size of the RF frame alone under these
    // keys.
    writeFrameData(collection, hidden);
}

void Busmonitor::decodeRf(utility::PropertyCollection& collection, const Buffer& rf) const
{
    rfToPropertyCollection(collection, rf);
    // This message's blocks, then the RF info block of the conversion.
    std::vector<std::uint8_t> blocks = getAdditionalInfo(false).getVector();
    const RfLayout::InfoBlock info = RfLayout::infoBlock(rf);
    blocks.insert(blocks.end(), info.begin(), info.end());
    joinAdditionalInfo(collection, Buffer(blocks), GenericAdditionalInfo::UnknownBroadcast, true);
    collection.setProperty(AdditionalInfoLength.key, static_cast<std::uint64_t>(blocks.size()));
    // The conversion's checksum is the constant 0xFF and its message code is 0x10; neither belongs
    // to the received message, so one key goes and the other is set again.
    collection.removeProperty("checksum");
    collection.setProperty(MessageCode.key, getMessageCode());
}

void Busmonitor::decodeTwistedPair(utility::PropertyCollection& collection) const
{
    joinAdditionalInfo(collection, GenericAdditionalInfo::UnknownBroadcast);
    if (isDataFrame())
    {
        collection.setProperty(KeyFormat, std::string("l_data"));
        const ControlField1& control1 = getControlField1();
        collection.setProperty("control_field_1.frame_type_flag", control1.getFrameTypeFlag());
        collection.setProperty("control_field_1.repeat_flag", control1.getRepeatFlag());
        collection.setProperty("control_field_1.priority", control1.getPriority());
        const bool extended = isExtendedFrame();
        if (extended)
        {
            joinPart(collection, ControlField2Octet.key, [this]() -> const ControlField2& { return getControlField2(); });
        }
        else
        {
            // A standard frame has no control field 2, yet gives the same keys from its NPCI: 0xE1
            // is address type 1, hop count 6 and, below, length 1.
            collection.setProperty("control_field_2.destination_address_type",
                                   static_cast<std::uint8_t>(FrameCodec::readNumber(*this, at(NpciAddressType))));
            collection.setProperty("control_field_2.hop_count",
                                   static_cast<std::uint8_t>(FrameCodec::readNumber(*this, at(NpciHopCount))));
        }
        collection.setProperty(Source.key, getSource());
        collection.setProperty(Destination.key, getDestination());
        collection.setProperty("npdu.length",
                               extended ? getNpdu().getLength()
                                        : static_cast<std::uint8_t>(FrameCodec::readNumber(*this, at(NpciLength))));
        joinPart(collection, TpduOctet.key, [this]() -> const TPDU& { return getTpdu(); });
        if (hasApdu())
            joinApdu(collection, getApduBuffer(false));
        collection.setProperty("checksum", getChecksum());
    }
    else if (isAckFrame())
    {
        collection.setProperty(KeyFormat, std::string("l_ack"));
        collection.setProperty("l_ack_type", control());
    }
    else
    {
        collection.setProperty(KeyFormat, std::string(isPollFrame() ? "l_poll" : "l_invalid"));
    }
}

} // namespace tarvo::frame::knx
