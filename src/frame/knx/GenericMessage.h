#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Any cEMI message as its message code and opaque data. It has no defaults: a new message is one zero octet.
class GenericMessage final : public FrameView<GenericMessage>
{
public:
    static constexpr FieldDescriptor MessageCode = u8("message_code", 0);
    static constexpr FieldDescriptor Data = tail("data", 1);
    static constexpr FieldDescriptor Fields[] = {MessageCode, Data};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("GenericMessage", "knx", ApciForm::None, 0, 1, Fields);

    using FrameView::FrameView;

    std::uint8_t getMessageCode() const { return readField<MessageCode>(); }
    void setMessageCode(std::uint8_t code) { writeField<MessageCode>(code); }
};

} // namespace tarvo::frame::knx
