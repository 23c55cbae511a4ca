#pragma once

#include "frame/stack_rpc/LocalMPropFrame.h"

namespace tarvo::frame::stack_rpc {

/// The local property read response (service 0x01E0): the addressing fields, data from octet 18.
class LocalMPropReadResponse final : public LocalMPropFrame<LocalMPropReadResponse, 0x01E0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("LocalMPropReadResponse", DataFields);

    using LocalMPropFrame::LocalMPropFrame;
};

} // namespace tarvo::frame::stack_rpc
