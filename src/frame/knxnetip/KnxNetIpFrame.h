#pragma once

#include "frame/AbstractProtocolFrame.h"
#include "frame/knxnetip/KnxNetIpHeader.h"
#include "knx/CodeDescriptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::utility {
class PropertyCollection;
}

namespace tarvo::frame::knxnetip {

/// A whole KNXnet/IP frame: the header in octets 0 to header length - 1, then the body up to
/// the end. The frame keeps nothing but its octets: the header length is read from octet 0
/// whenever the header or the body is needed. It has no minimum size; a frame too short for
/// its header fails when the header is read, and isValid never throws.
class KnxNetIpFrame : public AbstractProtocolFrame
{
public:
    /// The most octets a frame can hold: the total length is a 16-bit field.
    static constexpr std::size_t MaxSize = 0xFFFF;

    /// An empty frame (no octets, no room).
    KnxNetIpFrame();
    /// An owning copy of the octets.
    explicit KnxNetIpFrame(const std::vector<std::uint8_t>& octets);
    /// The caller's octets copied or viewed; no length check.
    KnxNetIpFrame(std::uint8_t* data, std::size_t length, Buffer::Mode mode);
    /// A header of that service type (header defaults) and an empty body, with room for
    /// bodyCapacity more octets.
    KnxNetIpFrame(tarvo::knx::ServiceType type, unsigned int bodyCapacity);
    /// A header of that service type and a copy of the body. Poco::RangeException, before
    /// anything is allocated, when header and body exceed 65535 octets.
    KnxNetIpFrame(tarvo::knx::ServiceType type, const Buffer& body);
    KnxNetIpFrame(tarvo::knx::ServiceType type, const std::vector<std::uint8_t>& body);
    ~KnxNetIpFrame() override;

    /// A view of the first (octet 0) octets: writes through it change the frame, which must
    /// outlive it. OutOfBoundsException for an empty frame or one shorter than octet 0;
    /// BufferTooSmallException when octet 0 is below 6.
    KnxNetIpHeader getHeader() const;
    std::uint16_t getServiceTypeId() const { return getHeader().getServiceTypeId(); }

    /// checkDatagram(*this) is Valid: header length 6, protocol version 1.x and a total length
    /// equal to the frame's size. False, never an exception, for an empty or cut frame.
    bool isValid() const override;
    /// Header length 6, version 0x10 and total length 6 through the header (the service type
    /// stays), then the frame shrinks to those 6 octets; the room stays.
    void setDefaults() override;

    /// Copies the body behind the header (growing the frame), sets the total length to header
    /// plus body and the frame's size to it: a shorter body than before shrinks the frame.
    /// Poco::RangeException, before any write, when the total would exceed 65535.
    void setBody(const Buffer& body);
    void setBody(const std::vector<std::uint8_t>& body);
    /// A view of the octets behind the header (empty when the frame ends with it); the frame
    /// must outlive it. OutOfBoundsException when octet 0 lies past the end.
    AbstractProtocolFrame getBody() const;

    /// The typed body for the header's service type: Hpai (search and description request),
    /// the search, description and extended search bodies and the six secure session bodies,
    /// each viewing the frame's body octets (the frame must outlive it). Any other service type
    /// is logged as a warning ("tarvo.frame.knxnetip.Frame") and gives a plain view of the body.
    /// The exceptions of getBody, getHeader and of the body's constructor (BufferTooSmallException
    /// below its minimum size) go through.
    std::shared_ptr<AbstractProtocolFrame> getBodyPolymorphic() const;

    /// "frame.data" and "frame.size" of the whole frame, "frame.protocol" "knxnetip", "frame.name"
    /// "KnxNetIpFrame", then the header's keys under "header." and the typed body's under "body.";
    /// a part that cannot be read or rendered gives "---" under "header" or "body" instead. Key
    /// material of a cEMI message that the datagram carries (as utility::HexDump::keyMaterial finds
    /// it) reads as zero in "frame.data" and "body.frame.data". Never throws for a bad header or body.
    void toPropertyCollection(utility::PropertyCollection& collection) const override;
};

/// Renders part through its virtual toPropertyCollection and joins its keys into target as
/// "key.<its key>", keeping the keys target already holds (frame::joinNestedPart). False when the
/// rendering threw, which then added nothing.
bool joinFrameProperties(utility::PropertyCollection& target, const std::string& key, const AbstractProtocolFrame& part);

} // namespace tarvo::frame::knxnetip
