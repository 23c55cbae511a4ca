/*
 * Describes a one-octet cEMI message identified by code 0xF1.
 */
#pragma once

#include "frame/knx/CemiManagementFrame.h"

namespace tarvo::frame::knx {

/// M_Reset.req: the message code alone.
class MResetReq final : public CemiManagementFrame<MResetReq, 0xF1>
{
public:
    // Both lists are the code-only ones, since no object or property field follows.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MResetReq", "knx", ApciForm::None, 0, 1, CodeFields, CodeDefaults);

    using CemiManagementFrame::CemiManagementFrame;
};

} // namespace tarvo::frame::knx
