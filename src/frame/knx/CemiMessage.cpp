/*
 * Reads and rewrites the part that cEMI messages share in front of their link frame. The length L
 * in octet 1 ties the methods together: index() adds it to a link-frame offset, the setters shift
 * the octets behind the blocks when it changes, and the size checks use it to tell whether a
 * header or an APDU is present. For decoding, the blocks are rendered into a property collection,
 * and the raw octets are exported with key material zeroed. L is read from octet 1 again on each
 * call, so it must agree with the blocks that are there.
 */
#include "frame/knx/CemiMessage.h"

#include "frame/FrameCodec.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/FlaggedPart.h"
#include "utility/HexDump.h"
#include "utility/Lasting.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <fmt/format.h>

#include <string>

namespace tarvo::frame::knx {

namespace {

const std::string& AdditionalInfoPrefix = utility::lastingText("additional_info");

} // namespace

CemiMessage::CemiMessage(std::size_t size, std::size_t capacity)
    : AbstractProtocolFrame(size, capacity)
{
}

CemiMessage::CemiMessage(const std::vector<std::uint8_t>& octets)
    : AbstractProtocolFrame(octets)
{
}

CemiMessage::CemiMessage(std::uint8_t* data, std::size_t size, Mode mode)
    : AbstractProtocolFrame(data, size, mode)
{
}

CemiMessage::~CemiMessage() = default;

std::uint8_t CemiMessage::getMessageCode() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, MessageCode));
}

void CemiMessage::setMessageCode(std::uint8_t code)
{
    FrameCodec::writeNumber(*this, MessageCode, code);
}

// With L = 4 the TPCI octet, link-frame offset 9, is found at octet 13.
std::size_t CemiMessage::index(std::size_t offset) const
{
    return offset + getAdditionalInfoLength();
}

bool CemiMessage::holdsHeader() const
{
    // The fixed size is tested first, so octet 1 is known to exist when index() reads it. With L =
    // 4 the second test asks for 14 octets.
    return getSize() >= HeaderSize && getSize() >= index(HeaderSize);
}

bool CemiMessage::holdsApdu() const
{
    try
    {
        // One octet more than the TPCI octet: 11 octets suffice with L = 0, 15 with L = 4.
        return getSize() > index(TpduOctet.octet) + 1;
    }
    catch (...)
    {
        return false;
    }
}

std::uint8_t CemiMessage::getAdditionalInfoLength() const
{
    return static_cast<std::uint8_t>(FrameCodec::readNumber(*this, AdditionalInfoLength));
}

Buffer CemiMessage::getAdditionalInfo(bool copy) const
{
    const Buffer info = getBuffer(AdditionalInfoOctet, getAdditionalInfoLength());
    return copy ? Buffer(info.getVector()) : info;
}

void CemiMessage::setAdditionalInfoLength(std::uint8_t length)
{
    // The move comes first because it takes the old L from octet 1; if it throws, octet 1 still
    // matches the blocks.
    if (resizeAdditionalInfo(length))
        FrameCodec::writeNumber(*this, AdditionalInfoLength, length);
}

bool CemiMessage::resizeAdditionalInfo(std::uint8_t length)
{
    return resizeField(AdditionalInfoOctet, getAdditionalInfoLength(), length);
}

void CemiMessage::setAdditionalInfo(const Buffer& info)
{
    // Tested before the cast to one octet below, which would turn 256 into 0.
    if (info.getSize() > MaxAdditionalInfoLength)
        throw Poco::RangeException(fmt::format("Additional information of {} octets; the length octet counts at most {}",
                                               info.getSize(), MaxAdditionalInfoLength));
    // A source that views this message's octets is copied before they move.
    const bool own = info.getSize() > 0 && info.getPointer() >= getPointer()
                     && info.getPointer() < getPointer() + getCapacity();
    const Buffer source = own ? Buffer(info.getVector()) : info;
    // Room is made before the blocks are written; in the other order, longer blocks would
    // overwrite the link frame's fields before they had moved.
    setAdditionalInfoLength(static_cast<std::uint8_t>(source.getSize()));
    setBuffer(AdditionalInfoOctet, source);
}

void CemiMessage::joinAdditionalInfo(utility::PropertyCollection& collection, std::uint8_t systemBroadcast) const
{
    Buffer blocks;
    try
    {
        blocks = getAdditionalInfo(false);
    }
    catch (const Poco::Exception&)
    {
        return; // the additional information lies past the end
    }
    joinAdditionalInfo(collection, blocks, systemBroadcast, false);
}

void CemiMessage::joinAdditionalInfo(utility::PropertyCollection& collection, const Buffer& blocks,
                                     std::uint8_t systemBroadcast, bool overwrite)
{
    try
    {
        // Decoding fills these locals, so an exception halfway through the blocks leaves no
        // partial result in the caller's collection.
        utility::PropertyCollection::Map descriptions;
        utility::PropertyCollection rendered;
        FlaggedPart<AdditionalInfo>(AdditionalInfo(const_cast<std::uint8_t*>(blocks.getPointer()), blocks.getSize(),
                                                   Reference),
                                    systemBroadcast, &descriptions)
            .toPropertyCollection(rendered);
        collection.join(std::string(), AdditionalInfoPrefix, rendered, overwrite);
        for (const auto& description : descriptions)
            collection.setPropertyMeta(AdditionalInfoPrefix + "." + description.first, description.second);
    }
    catch (...)
    {
        // the sequence adds nothing
    }
}

void CemiMessage::writeFrameData(utility::PropertyCollection& collection) const
{
    writeFrameData(collection, utility::HexDump::keyMaterial(getPointer(), getSize()));
}

void CemiMessage::writeFrameData(utility::PropertyCollection& collection, const utility::HexDump::Ranges& hidden) const
{
    // The key octets are zeroed in this copy; the message itself keeps them.
    std::vector<std::uint8_t> data = getVector();
    FrameCodec::zeroKeyOctets(data, 0, hidden);
    collection.setProperty("frame.data", data);
    collection.setProperty("frame.size", static_cast<std::uint64_t>(getSize()));
}

} // namespace tarvo::frame::knx
