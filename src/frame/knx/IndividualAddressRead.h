#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_IndividualAddress_Read: the APCI and nothing else; the address travels as the telegram's source.
class IndividualAddressRead final : public FrameView<IndividualAddressRead>
{
public:
    static constexpr FrameSpec Spec = frameSpec("IndividualAddressRead", "knx", ApciForm::Long10, 0x100, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
