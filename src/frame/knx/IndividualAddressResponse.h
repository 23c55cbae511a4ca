#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_IndividualAddress_Response: the APCI and nothing else; the address travels as the telegram's source.
class IndividualAddressResponse final : public FrameView<IndividualAddressResponse>
{
public:
    static constexpr FrameSpec Spec = frameSpec("IndividualAddressResponse", "knx", ApciForm::Long10, 0x140, 2);

    using FrameView::FrameView;
};

} // namespace tarvo::frame::knx
