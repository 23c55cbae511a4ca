#pragma once

#include "frame/knx/AdcFrame.h"

namespace tarvo::frame::knx {

/// A_ADC_Read: a converter channel and how many readings to sum.
class ADCRead final : public AdcFrame<ADCRead>
{
public:
    static constexpr FrameSpec Spec = frameSpec("ADCRead", "knx", ApciForm::Short4, 6, 3, ReadFields);

    using AdcFrame::AdcFrame;
};

} // namespace tarvo::frame::knx
