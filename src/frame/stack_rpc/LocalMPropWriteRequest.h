#pragma once

#include "frame/stack_rpc/LocalMPropFrame.h"

namespace tarvo::frame::stack_rpc {

/// The local property write request (service 0x01E1): the addressing fields, data from octet 18.
class LocalMPropWriteRequest final : public LocalMPropFrame<LocalMPropWriteRequest, 0x01E1>
{
public:
    static constexpr FrameDescriptor Descriptor = describe("LocalMPropWriteRequest", DataFields);

    using LocalMPropFrame::LocalMPropFrame;
};

} // namespace tarvo::frame::stack_rpc
