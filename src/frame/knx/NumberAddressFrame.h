#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// Where a NumberAddressFrame keeps its count, its 16-bit address and its data.
struct NumberAddressLayout
{
    FieldSpec number;
    FieldSpec address;
    FieldSpec data; ///< the tail; where it starts is the frame's minimum size
};

/// An 8-bit count in octet 2, the address in octets 3-4, the data from octet 5: the memory
/// and user memory bit writes, the routing table and the router memory frames.
inline constexpr NumberAddressLayout OctetCountLayout{u8("number", 2), u16("address", 3), tail("data", 5)};

/// The frames that name a run of octets by a count and an address, with the octets themselves
/// where they carry them. The count is never tied to the length of the data.
template <class Derived, const NumberAddressLayout& Layout = OctetCountLayout>
class NumberAddressFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Number = Layout.number;
    static constexpr FieldSpec Address = Layout.address;
    static constexpr FieldSpec Data = Layout.data;
    static constexpr FieldSpec ReadFields[] = {Number, Address};
    static constexpr FieldSpec DataFields[] = {Number, Address, Data};
    /// The requests that a count of octets names start with a count of 1.
    static constexpr FieldDefault CountDefaults[] = {{Number, 1}};
    static constexpr std::size_t MinSize = Layout.data.octet;

    using FrameView<Derived>::FrameView;

    std::uint8_t getNumber() const { return this->template readField<Number>(); }
    void setNumber(std::uint8_t number) { this->template writeField<Number>(number); }
    std::uint16_t getAddress() const { return this->template readField<Address>(); }
    void setAddress(std::uint16_t address) { this->template writeField<Address>(address); }
};

} // namespace tarvo::frame::knx
