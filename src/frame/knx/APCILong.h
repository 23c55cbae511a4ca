#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Any APDU with a 10-bit APCI, for APCIs without a class of their own: the APCI, then data.
class APCILong final : public FrameView<APCILong>
{
public:
    static constexpr FieldDescriptor Data = tail("data", 2);
    static constexpr FieldDescriptor Fields[] = {Data};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("APCILong", "knx", ApciForm::Long10, 0, 2, Fields);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
