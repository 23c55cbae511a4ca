#pragma once

#include "frame/stack_rpc/LocalMPropFrame.h"

namespace tarvo::frame::stack_rpc {

/// The local property read request (service 0x01E0): the addressing fields, no data.
class LocalMPropReadRequest final : public LocalMPropFrame<LocalMPropReadRequest, 0x01E0>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("LocalMPropReadRequest", AddressFields);

    using LocalMPropFrame::LocalMPropFrame;
};

} // namespace tarvo::frame::stack_rpc
