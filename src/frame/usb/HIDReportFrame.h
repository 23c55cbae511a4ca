#pragma once

#include "frame/usb/HIDReportFrameBase.h"

namespace tarvo::frame::usb {

/// Any KNX USB HID report, seen through the fields every report shares.
class HIDReportFrame final : public HIDReportFrameBase<HIDReportFrame>
{
public:
    static constexpr FieldDescriptor ReportBody = block("report_body", 3, HIDReport::PartialBody);
    static constexpr FieldDescriptor Fields[] = {ReportId, SequenceNumber, PacketType, DataLength, ReportBody};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("HIDReportFrame", "usb", ApciForm::None, 0, HIDReport::Size, Fields,
                                                Defaults);

    using HIDReportFrameBase::HIDReportFrameBase;
};

} // namespace tarvo::frame::usb
