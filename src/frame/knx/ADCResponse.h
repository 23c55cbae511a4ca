#pragma once

#include "frame/knx/AdcFrame.h"

namespace tarvo::frame::knx {

/// A_ADC_Response: channel, read count and the sum of the readings.
class ADCResponse final : public AdcFrame<ADCResponse>
{
public:
    static constexpr FrameSpec Spec = frameSpec("ADCResponse", "knx", ApciForm::Short4, 7, 5, ResponseFields);

    using AdcFrame::AdcFrame;

    std::uint16_t getSum() const { return readField<Sum>(); }
    void setSum(std::uint16_t sum) { writeField<Sum>(sum); }
};

} // namespace tarvo::frame::knx
