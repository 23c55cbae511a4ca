#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// A_DomainAddressSelective_Read in its two layouts, told apart by size: type 0 asks by
/// domain address base and a range of individual addresses, type 1 by a range of 6-octet
/// domain addresses. The type octet leads both.
template <class Derived>
class DomainAddressSelectiveReadFrame : public FrameView<Derived>
{
public:
    static constexpr std::uint16_t Apci = 0x3E3;
    static constexpr FieldDescriptor Type = u8("type", 2);
    static constexpr FieldDescriptor DomainAddressBase = u8("domain_address_base", 3);
    static constexpr FieldDescriptor IndividualAddressStart = u16("individual_address_start", 4);
    static constexpr FieldDescriptor IndividualAddressRange = u8("individual_address_range", 6);
    static constexpr FieldDescriptor DomainAddressStart = block("domain_address_start", 3, 6);
    static constexpr FieldDescriptor DomainAddressEnd = block("domain_address_end", 9, 6);
    static constexpr FieldDescriptor Reserved = u8("reserved", 15);
    static constexpr FieldDescriptor Type0Fields[] = {Type, DomainAddressBase, IndividualAddressStart,
                                                      IndividualAddressRange};
    static constexpr FieldDescriptor Type1Fields[] = {Type, DomainAddressStart, DomainAddressEnd, Reserved};
    static constexpr FieldDefault Type0Defaults[] = {{Type, 0}};
    static constexpr FieldDefault Type1Defaults[] = {{Type, 1}, {Reserved, 0}};

    using FrameView<Derived>::FrameView;

    std::uint8_t getType() const { return this->template readField<Type>(); }
    void setType(std::uint8_t type) { this->template writeField<Type>(type); }
};

} // namespace tarvo::frame::knx
