#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The extended memory frames: a count (requests) or return code (responses) in octet 2,
/// then a 24-bit address and, except for the read, the data.
template <class Derived>
class MemoryExtFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Number = u8("number", 2);
    static constexpr FieldSpec ReturnCode = u8("return_code", 2);
    static constexpr FieldSpec Address = bits("address", 3, 7, 24);
    static constexpr FieldSpec Data = tail("data", 6);
    static constexpr std::size_t MinSize = 6;
    static constexpr FieldSpec WriteFields[] = {Number, Address, Data};
    static constexpr FieldSpec ReadFields[] = {Number, Address};
    static constexpr FieldSpec ResponseFields[] = {ReturnCode, Address, Data};
    static constexpr FieldDefault RequestDefaults[] = {{Number, 1}};
    static constexpr FieldDefault ResponseDefaults[] = {{ReturnCode, 0}};

    using FrameView<Derived>::FrameView;

    std::uint32_t getAddress() const { return this->template readField<Address>(); }
    void setAddress(std::uint32_t address) { this->template writeField<Address>(address); }
};

} // namespace tarvo::frame::knx
