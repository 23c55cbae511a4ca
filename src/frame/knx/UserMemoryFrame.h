#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The user memory read, response and write: octet 2 holds the address extension
/// (bits 19-16 of the 20-bit address) in its high nibble and the count in its low
/// nibble; octets 3-4 the address bits 15-0; the data follows from octet 5.
/// The two parts of the address stay two fields.
template <class Derived>
class UserMemoryFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec AddressExtension = bits("address_extension", 2, 7, 4);
    static constexpr FieldSpec Number = bits("number", 2, 3, 4);
    static constexpr FieldSpec Address = u16("address", 3);
    static constexpr FieldSpec Data = tail("data", 5);
    static constexpr FieldSpec ReadFields[] = {AddressExtension, Number, Address};
    static constexpr FieldSpec DataFields[] = {AddressExtension, Number, Address, Data};
    static constexpr FieldDefault Defaults[] = {{Number, 1}};
    static constexpr std::size_t MinSize = 5;

    using FrameView<Derived>::FrameView;

    std::uint8_t getAddressExtension() const { return this->template readField<AddressExtension>(); }
    void setAddressExtension(std::uint8_t extension) { this->template writeField<AddressExtension>(extension); }
    std::uint8_t getNumber() const { return this->template readField<Number>(); }
    void setNumber(std::uint8_t number) { this->template writeField<Number>(number); }
    std::uint16_t getAddress() const { return this->template readField<Address>(); }
    void setAddress(std::uint16_t address) { this->template writeField<Address>(address); }
};

} // namespace tarvo::frame::knx
