#pragma once

#include "frame/usb/HIDReportFrame.h"

namespace tarvo::frame::usb {

/// A report after the first of a transfer (sequence number 2 and up).
class HIDReportFramePartial final : public HIDReportFrameBase<HIDReportFramePartial>
{
public:
    static constexpr FieldDescriptor ReportBody = HIDReportFrame::ReportBody;
    static constexpr FrameDescriptor Descriptor = frameDescriptor("HIDReportFramePartial", "usb", ApciForm::None, 0, HIDReport::Size,
                                                HIDReportFrame::Fields, Defaults);

    using HIDReportFrameBase::HIDReportFrameBase;
};

} // namespace tarvo::frame::usb
