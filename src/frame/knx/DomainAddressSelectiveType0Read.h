/*
 * Describes the shorter layout of the selective read and gives access to the fields that follow
 * its type octet; the type itself is handled by the shared base.
 */
#pragma once

#include "frame/knx/DomainAddressSelectiveReadFrame.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSelective_Read of type 0: domain address base, first individual address and range.
class DomainAddressSelectiveType0Read final : public DomainAddressSelectiveReadFrame<DomainAddressSelectiveType0Read>
{
public:
    // The size of 7 covers the APCI (octets 0-1), type (2), base (3), start address (4-5) and
    // range (6).
    static constexpr FrameDescriptor Descriptor = frameDescriptor("DomainAddressSelectiveType0Read", "knx", ApciForm::Long10,
                                                                  Apci, 7, Type0Fields, Type0Defaults);

    using DomainAddressSelectiveReadFrame::DomainAddressSelectiveReadFrame;

    // Octet 3 has this meaning in type 0 alone; in type 1 a 6-octet domain address starts there.
    std::uint8_t getDomainAddressBase() const { return readField<DomainAddressBase>(); }
    void setDomainAddressBase(std::uint8_t base) { writeField<DomainAddressBase>(base); }
    std::uint16_t getIndividualAddressStart() const { return readField<IndividualAddressStart>(); }
    void setIndividualAddressStart(std::uint16_t address) { writeField<IndividualAddressStart>(address); }
    std::uint8_t getIndividualAddressRange() const { return readField<IndividualAddressRange>(); }
    void setIndividualAddressRange(std::uint8_t range) { writeField<IndividualAddressRange>(range); }
};

} // namespace tarvo::frame::knx
