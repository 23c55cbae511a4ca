/*
 * Gives the two octets of a service family entry named, typed access. The accessors read and write
 * through the field descriptors, so an offset is stated in one place and shared with the frame
 * descriptor.
 */
#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// One entry of a supported-service-families DIB: family id and version.
class ServiceFamily final : public FrameView<ServiceFamily>
{
public:
    static constexpr FieldDescriptor Id = u8("id", 0);
    static constexpr FieldDescriptor Version = u8("version", 1);
    static constexpr FieldDescriptor Fields[] = {Id, Version};
    // Together the defaults spell the octets 00 01: family id 0, version 1.
    static constexpr FieldDefault Defaults[] = {{Id, 0}, {Version, 1}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ServiceFamily", Protocol, ApciForm::None, 0, 2, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getId() const { return readField<Id>(); }
    void setId(std::uint8_t id) { writeField<Id>(id); }
    std::uint8_t getVersion() const { return readField<Version>(); }
    void setVersion(std::uint8_t version) { writeField<Version>(version); }
};

} // namespace tarvo::frame::knxnetip
