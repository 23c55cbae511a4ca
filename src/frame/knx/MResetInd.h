/*
 * Describes a one-octet cEMI message identified by code 0xF0.
 */
#pragma once

#include "frame/knx/CemiManagementFrame.h"

namespace tarvo::frame::knx {

/// M_Reset.ind: the message code alone.
class MResetInd final : public CemiManagementFrame<MResetInd, 0xF0>
{
public:
    // Size 1 covers the message code and leaves no room for an object header.
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("MResetInd", "knx", ApciForm::None, 0, 1, CodeFields, CodeDefaults);

    using CemiManagementFrame::CemiManagementFrame;
};

} // namespace tarvo::frame::knx
