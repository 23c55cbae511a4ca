/*
 * Describes a two-octet frame through constant field descriptors, which the accessors name as
 * template arguments and Descriptor hands to the FrameView base.
 */
#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::vexosecurity {

/// The Vexo host-security failure frame: main service (0xC1) and a failure code (0xCE by
/// default), shown as its number.
class VexoSecureFailure final : public FrameView<VexoSecureFailure>
{
public:
    static constexpr std::uint8_t MainServiceCode = 0xC1;

    // The offsets must stay within the fixed size of 2 given to Descriptor.
    static constexpr FieldDescriptor MainService = u8("main_service", 0);
    static constexpr FieldDescriptor FailureCode = u8("failure_code", 1);
    static constexpr FieldDescriptor Fields[] = {MainService, FailureCode};
    // Starting values only: the setters accept any octet, so a frame's main service can differ
    // from MainServiceCode.
    static constexpr FieldDefault Defaults[] = {{MainService, MainServiceCode}, {FailureCode, 0xCE}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("VexoSecureFailure", "vexosecurity", ApciForm::None, 0, 2, Fields, Defaults);

    using FrameView::FrameView;

    void setMainService(std::uint8_t service) { writeField<MainService>(service); }
    std::uint8_t getMainService() const { return readField<MainService>(); }
    void setFailureCode(std::uint8_t code) { writeField<FailureCode>(code); }
    std::uint8_t getFailureCode() const { return readField<FailureCode>(); }
};

} // namespace tarvo::frame::vexosecurity
