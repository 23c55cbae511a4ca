/*
 * Binds APCI 0x3C9 to the shared number and address layout, using the data field list where the
 * read uses the shorter request's.
 */
#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// A_Read_Router_Memory_Res.
class RouterMemoryResponse final : public NumberAddressFrame<RouterMemoryResponse>
{
public:
    static constexpr FrameSpec Spec =
        frameSpec("RouterMemoryResponse", "knx", ApciForm::Long10, 0x3C9, MinSize, DataFields);

    using NumberAddressFrame::NumberAddressFrame;
};

} // namespace tarvo::frame::knx
