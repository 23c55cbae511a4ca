/*
 * Carries the work the KNXnet/IP service frames share: building, reading, checking and rendering.
 * A read turns a BodyPlace into an octet index by walking the length octets from the body index,
 * then lays a typed structure over the octets found there. Structure writes meet in setStructure,
 * which bounds the size, stores the octets and refreshes the header's total length, so the header
 * has to be in place before the body is appended. Rendering follows the descriptor's entries and
 * masks key material in copies, leaving the frame's own octets as they are.
 */
#include "frame/ip/ServiceFrame.h"

#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/NestedPart.h"
#include "frame/ip/SupportedServicesDIB.h"
#include "frame/knx/CemiDispatch.h"
#include "utility/HexDump.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace tarvo::frame::ip {

namespace {

constexpr std::size_t HeaderSize = 6;
constexpr std::uint8_t DefaultVersion = 0x10;
constexpr std::size_t InitialRoom = 256;
/// The structure length of a supported-service-families DIB is one octet, its fixed part two.
constexpr std::size_t MaxFamilyOctets = 0xFF - 2;

constexpr const char* Unreadable = "---";

/// The frame's octets with the key material in `hidden` zeroed.
std::vector<std::uint8_t> maskedOctets(const Buffer& octets, const utility::HexDump::Ranges& hidden)
{
    // Works on a copy, because the frame may be a view of the caller's octets and zeroing in place
    // would destroy the message itself.
    std::vector<std::uint8_t> data = octets.getVector();
    FrameCodec::zeroKeyOctets(data, 0, hidden);
    return data;
}

utility::HexDump::Ranges keyMaterialOf(const Buffer& octets)
{
    return utility::HexDump::keyMaterial(octets.getPointer(), octets.getSize());
}

/// The cEMI message's own keys, as the dispatch renders them with their metadata; nothing when the
/// message is empty or a view cannot read it.
void renderCemi(utility::PropertyCollection& collection, const Buffer& cemi)
{
    try
    {
        // Rendering goes into a collection of its own, so a message that throws halfway leaves
        // none of its keys in the caller's collection.
        utility::PropertyCollection rendered;
        knx::toPropertyCollection(rendered, cemi);
        collection.join(rendered, true);
        for (const auto& [key, value] : rendered.getMetaMap())
            collection.setPropertyMeta(key, value);
    }
    catch (...)
    {
    }
}

/// Renders one part of the property form; "---" under the key when it throws or adds nothing.
template <class Render>
void joinOrUnreadable(utility::PropertyCollection& collection, const std::string& key, Render&& render)
{
    bool joined = false;
    try
    {
        joined = render();
    }
    catch (...)
    {
    }
    if (!joined)
        collection.setProperty(key, Unreadable);
}

} // namespace

ServiceFrame::ServiceFrame(std::uint8_t* data, std::size_t length, bool copy)
    : AbstractProtocolFrame(data, length, copy)
{
}

ServiceFrame::ServiceFrame(std::uint16_t serviceType)
    : AbstractProtocolFrame(0, InitialRoom)
{
    IPHeader header;
    header.setServiceType(serviceType);
    // The frame is still empty here; this write brings it to 6 octets and sets the total length to
    // 6, so the header needs no total length of its own.
    setHeader(header);
}

ServiceFrame::~ServiceFrame() = default;

bool ServiceFrame::isValid() const
{
    try
    {
        const IPHeader header = getHeader(false);
        if (header.getHeaderSize() != HeaderSize)
            return false;
        const std::uint8_t version = header.getVersion();
        // A non-empty list replaces the default instead of adding to it: with {0x20} set, a frame
        // of version 0x10 is refused unless 0x10 is listed too.
        const bool accepted = _acceptedVersions.empty()
                                  ? version == DefaultVersion
                                  : std::find(_acceptedVersions.begin(), _acceptedVersions.end(), version)
                                        != _acceptedVersions.end();
        // The sizes must match exactly, so spare octets behind a frame in a receive buffer make it
        // invalid just as a truncated frame does.
        if (!accepted || header.getTotalLength() != getSize())
            return false;
        return isValidImpl();
    }
    catch (...)
    {
        return false;
    }
}

bool ServiceFrame::isValidImpl() const
{
    return true;
}

void ServiceFrame::setAcceptedProtocolVersions(const std::vector<std::uint8_t>& versions)
{
    _acceptedVersions = versions;
}

IPHeader ServiceFrame::getHeader(bool copy) const
{
    // Octet 0, the header size, serves as the length octet here, so the header is read by the same
    // checked walk as the body structures.
    return structure<IPHeader>(0, copy);
}

std::uint8_t ServiceFrame::getHeaderSize() const
{
    return getHeader(false).getHeaderSize();
}

unsigned ServiceFrame::getMessageBodyIndex() const
{
    return getHeaderSize();
}

std::uint32_t ServiceFrame::getMessageBodySize() const
{
    // Cannot wrap below zero: getHeaderSize() throws when octet 0 claims more octets than the
    // frame holds.
    return static_cast<std::uint32_t>(getSize() - getHeaderSize());
}

const std::uint8_t* ServiceFrame::messageBody() const
{
    return getPointerAt(getMessageBodyIndex());
}

std::uint8_t ServiceFrame::structureLength(const std::uint8_t* structure) const
{
    // Pointers into different objects do not compare with <; their addresses do.
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(structure);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(getPointer());
    // The test against the first octet comes before the subtraction, which would otherwise wrap.
    // In a frame of 10 octets, offset 9 passes and offset 10 throws.
    if (structure == nullptr || at < first || at - first >= getSize())
        throw OutOfBoundsException(FrameErrorOutOfBounds);
    return static_cast<std::uint8_t>(StructureWalk::lengthAt(*this, at - first));
}

std::uint8_t ServiceFrame::structureLength(unsigned index) const
{
    return static_cast<std::uint8_t>(StructureWalk::lengthAt(*this, index));
}

void ServiceFrame::setStructure(unsigned index, const Buffer& structure)
{
    // Testing the index first keeps MaxSize - index from wrapping. At index 65530 a structure of 5
    // octets still fits, one of 6 throws.
    if (index > MaxSize || structure.getSize() > MaxSize - index)
        throw Poco::RangeException("The frame would exceed 65535 octets.");
    setBuffer(index, structure);
    // Runs after the octets are stored, so a header passed in with a stale total length is
    // corrected too.
    updateFrameSize();
}

void ServiceFrame::setHeader(const IPHeader& header)
{
    setStructure(0, header);
}

void ServiceFrame::append(const Buffer& octets)
{
    setStructure(static_cast<unsigned>(getSize()), octets);
}

void ServiceFrame::updateFrameSize()
{
    FrameCodec::writeNumber(*this, IPHeader::TotalLength, static_cast<std::uint16_t>(getSize()));
}

bool ServiceFrame::validateConnectionHeader(const ConnectionHeader& header)
{
    // The two can differ in a header built on its own, since writing the length octet does not
    // resize the structure.
    return header.getSize() == 4 && header.getStructureLength() == 4;
}

void ServiceFrame::toPropertyCollection(utility::PropertyCollection& collection) const
{
    render(collection, ServiceDescriptor{"ServiceFrame", 0, DefaultBody::None, nullptr, 0});
}

unsigned ServiceFrame::indexOf(BodyPlace place) const
{
    // For the place {2, 1} behind a 6-octet header the walk starts at 8; if the structure there
    // has length octet 8, the result is 16.
    return static_cast<unsigned>(StructureWalk::skip(*this, getMessageBodyIndex() + place.offset, place.skipped));
}

Buffer ServiceFrame::tailFrom(unsigned index, bool copy) const
{
    Buffer tail = getBuffer(index);
    return copy ? Buffer(tail.getVector()) : tail;
}

void ServiceFrame::setServiceFamilies(unsigned index, const std::vector<ServiceFamily>& families)
{
    std::vector<std::uint8_t> octets;
    for (const ServiceFamily& family : families)
    {
        // The collected octets never exceed the maximum, so the subtraction cannot wrap. With
        // two-octet entries 126 families take 252 of the 253 octets, and the 127th throws.
        if (family.getSize() > MaxFamilyOctets - octets.size())
            throw Poco::RangeException("The supported service families are too many for one DIB.");
        octets.insert(octets.end(), family.begin(), family.end());
    }
    SupportedServicesDIB dib;
    // Must precede setData(), which copies as many octets as the structure length allows for:
    // three families give length 8 and 6 octets of data.
    dib.setStructureLength(static_cast<std::uint8_t>(2 + octets.size()));
    dib.setData(Buffer(octets));
    setStructure(index, dib);
}

// Needs the header already written, since append() adds at the current end. Two channel octets
// bring the total length to 8, a default connection header brings it to 10.
void ServiceFrame::appendDefaultBody(DefaultBody body)
{
    switch (body)
    {
    case DefaultBody::None:
        return;
    case DefaultBody::ChannelOctets:
        append(Buffer(2));
        return;
    case DefaultBody::ConnectionHeader:
        append(ConnectionHeader());
        return;
    }
}

void ServiceFrame::render(utility::PropertyCollection& collection, const ServiceDescriptor& descriptor) const
{
    utility::HexDump::Ranges hidden = keyMaterialOf(*this);
    if (const BodyEntry* data = descriptor.dataEntry())
    {
        // The carried cEMI message renders first; the frame's own keys then replace its "frame." keys.
        try
        {
            const unsigned at = indexOf(data->place);
            const Buffer cemi = getBuffer(at);
            renderCemi(collection, cemi);
            // These ranges count from the start of the cEMI message and are shifted to frame
            // offsets: with the message at octet 10, a range starting at 3 starts at 13 in the
            // frame.
            for (const utility::HexDump::Range& range : keyMaterialOf(cemi))
                hidden.push_back({at + range.first, at + range.last});
        }
        catch (...)
        {
        }
    }

    collection.setProperty("frame.data", maskedOctets(*this, hidden));
    collection.setProperty("frame.size", static_cast<std::uint64_t>(getSize()));
    collection.setProperty("frame.protocol", std::string(ServiceProtocol));
    collection.setProperty("frame.name", std::string(descriptor.name));
    joinOrUnreadable(collection, "header", [&] { return joinNestedPart(collection, "header", getHeader(false)); });
    for (std::size_t i = 0; i < descriptor.entryCount; ++i)
    {
        const BodyEntry& entry = descriptor.entries[i];
        // Each entry is guarded by itself, so an unreadable one does not stop the rest, though
        // entries located by walking over a broken length octet fail with it.
        joinOrUnreadable(collection, entry.key, [&] { return renderEntry(collection, entry); });
    }
}

bool ServiceFrame::renderEntry(utility::PropertyCollection& collection, const BodyEntry& entry) const
{
    const std::string key = entry.key;
    // Answered before the place is resolved, so a broken length octet ahead of this part cannot
    // turn its text into "---".
    if (entry.kind == EntryKind::NotSupported)
    {
        collection.setProperty(key, std::string("Not Supported"));
        return true;
    }
    const unsigned at = indexOf(entry.place);
    switch (entry.kind)
    {
    case EntryKind::Octet:
        collection.setProperty(key, static_cast<std::int32_t>(get(at)));
        return true;
    case EntryKind::Hpai:
        return joinNestedPart(collection, key, structure<HPAI>(at, false));
    case EntryKind::Dib:
        return joinNestedPart(collection, key, structure<DIB>(at, false));
    case EntryKind::Cri:
        return joinNestedPart(collection, key, structure<CRI>(at, false));
    case EntryKind::Crd:
        return joinNestedPart(collection, key, structure<CRD>(at, false));
    case EntryKind::ConnectionHeader:
        return joinNestedPart(collection, key, structure<ConnectionHeader>(at, false));
    case EntryKind::Data:
    {
        const Buffer cemi = getBuffer(at);
        // The nested form reads the message's octets again, so they need masking here as well as
        // in "frame.data". The ranges fit the message unshifted, and a message without keys is
        // passed on as it is.
        const utility::HexDump::Ranges keys = keyMaterialOf(cemi);
        return keys.empty() ? joinNestedPart(collection, key, cemi)
                            : joinNestedPart(collection, key, Buffer(maskedOctets(cemi, keys)));
    }
    case EntryKind::NotSupported:
        break;
    }
    return false;
}

} // namespace tarvo::frame::ip
