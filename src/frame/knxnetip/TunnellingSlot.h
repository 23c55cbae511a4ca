#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

namespace tarvo::frame::knxnetip {

/// One entry of a tunnelling-information DIB: the slot's individual address and its status
/// bits, kept as they come. A slot has no defaults: its octets stay as they are.
class TunnellingSlot final : public FrameView<TunnellingSlot>
{
public:
    static constexpr FieldDescriptor IndividualAddress = u16("individual_address", 0);
    static constexpr FieldDescriptor Status = u16("status", 2);
    static constexpr FieldDescriptor Fields[] = {IndividualAddress, Status};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("TunnellingSlot", Protocol, ApciForm::None, 0, 4, Fields);

    using FrameView::FrameView;

    std::uint16_t getIndividualAddress() const { return readField<IndividualAddress>(); }
    void setIndividualAddress(std::uint16_t address) { writeField<IndividualAddress>(address); }
    std::uint16_t getStatus() const { return readField<Status>(); }
    void setStatus(std::uint16_t status) { writeField<Status>(status); }
};

} // namespace tarvo::frame::knxnetip
