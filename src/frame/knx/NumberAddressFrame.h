#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The frames that name a run of octets by an 8-bit count in octet 2 and a 16-bit
/// address in octets 3-4, with the octets themselves from octet 5 where they carry
/// them: memory and user memory bit writes, routing table and router memory frames.
/// The count is never tied to the length of the data.
template <class Derived>
class NumberAddressFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Number = u8("number", 2);
    static constexpr FieldSpec Address = u16("address", 3);
    static constexpr FieldSpec Data = tail("data", 5);
    static constexpr FieldSpec ReadFields[] = {Number, Address};
    static constexpr FieldSpec DataFields[] = {Number, Address, Data};
    static constexpr std::size_t MinSize = 5;

    using FrameView<Derived>::FrameView;

    std::uint8_t getNumber() const { return this->template readField<Number>(); }
    void setNumber(std::uint8_t number) { this->template writeField<Number>(number); }
    std::uint16_t getAddress() const { return this->template readField<Address>(); }
    void setAddress(std::uint16_t address) { this->template writeField<Address>(address); }
};

} // namespace tarvo::frame::knx
