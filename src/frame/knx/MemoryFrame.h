#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The memory read, response and write: a 6-bit count beside the short APCI in octet 1,
/// a 16-bit address in octets 2-3 and, except in the read, the data from octet 4.
template <class Derived>
class MemoryFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Number = bits("number", 1, 5, 6);
    static constexpr FieldSpec Address = u16("address", 2);
    static constexpr FieldSpec Data = tail("data", 4);
    static constexpr FieldSpec ReadFields[] = {Number, Address};
    static constexpr FieldSpec DataFields[] = {Number, Address, Data};
    static constexpr FieldDefault Defaults[] = {{Number, 1}};
    static constexpr std::size_t MinSize = 4;

    using FrameView<Derived>::FrameView;

    std::uint8_t getNumber() const { return this->template readField<Number>(); }
    void setNumber(std::uint8_t number) { this->template writeField<Number>(number); }
    std::uint16_t getAddress() const { return this->template readField<Address>(); }
    void setAddress(std::uint16_t address) { this->template writeField<Address>(address); }
};

} // namespace tarvo::frame::knx
