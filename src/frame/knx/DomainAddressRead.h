#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_DomainAddress_Read: the APCI and nothing else.
class DomainAddressRead final : public FrameView<DomainAddressRead>
{
public:
    static constexpr FrameDescriptor Descriptor = frameDescriptor("DomainAddressRead", "knx", ApciForm::Long10, 0x3E1, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
