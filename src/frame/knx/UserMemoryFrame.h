#pragma once

#include "frame/knx/NumberAddressFrame.h"

namespace tarvo::frame::knx {

/// The count in the low nibble of octet 2, the address bits 15-0 in octets 3-4, the data from octet 5.
inline constexpr NumberAddressLayout UserMemoryLayout{bits("number", 2, 3, 4), u16("address", 3), tail("data", 5)};

/// The user memory read, response and write: the high nibble of octet 2 holds the address
/// extension, bits 19-16 of the 20-bit address. The two parts of the address stay two fields.
template <class Derived>
class UserMemoryFrame : public NumberAddressFrame<Derived, UserMemoryLayout>
{
    using Base = NumberAddressFrame<Derived, UserMemoryLayout>;

public:
    static constexpr FieldSpec AddressExtension = bits("address_extension", 2, 7, 4);
    static constexpr FieldSpec ExtendedReadFields[] = {AddressExtension, Base::Number, Base::Address};
    static constexpr FieldSpec ExtendedDataFields[] = {AddressExtension, Base::Number, Base::Address, Base::Data};

    using Base::Base;

    std::uint8_t getAddressExtension() const { return this->template readField<AddressExtension>(); }
    void setAddressExtension(std::uint8_t extension) { this->template writeField<AddressExtension>(extension); }
};

} // namespace tarvo::frame::knx
