#pragma once

#include "frame/knxnetip/KnxNetIpStructure.h"

#include <cstdint>

namespace tarvo::frame::knxnetip {

/// The body of a session status (0x0954), 2 octets: the status code and a reserved octet.
class SessionStatusBody final : public FrameView<SessionStatusBody>
{
public:
    static constexpr FieldDescriptor Status = u8("status", 0);
    static constexpr FieldDescriptor Fields[] = {Status};
    static constexpr FieldDefault Defaults[] = {{Status, 0}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SessionStatusBody", Protocol, ApciForm::None, 0, 2, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getStatus() const { return readField<Status>(); }
    void setStatus(std::uint8_t status) { writeField<Status>(status); }
};

} // namespace tarvo::frame::knxnetip
