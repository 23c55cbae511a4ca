/*
 * Lays out the two-octet family entry as a view with no length octet of its own, so
 * ServiceFrame::setServiceFamilies can place entries end to end in a DIB whose own structure
 * length tells how far they reach.
 */
#pragma once

#include "frame/ip/IpStructure.h"

namespace tarvo::frame::ip {

/// One entry of the supported service families: family id and version.
class ServiceFamily final : public FrameView<ServiceFamily>
{
public:
    static constexpr FieldDescriptor Id = u8("id", 0);
    static constexpr FieldDescriptor Version = u8("version", 1);
    static constexpr FieldDescriptor Fields[] = {Id, Version};
    static constexpr FieldDefault Defaults[] = {{Id, 0}, {Version, 1}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("ServiceFamily", StructureProtocol, ApciForm::None, 0, 2, Fields, Defaults);

    using FrameView::FrameView;

    TARVO_IP_NUMBER_ACCESSORS(Id)
    TARVO_IP_NUMBER_ACCESSORS(Version)
};

} // namespace tarvo::frame::ip
