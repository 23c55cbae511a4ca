#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The group value response and write whose value of up to 6 bits shares octet 1 with the short APCI.
template <class Derived>
class GroupValueShortFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Data = bits("data", 1, 5, 6);
    static constexpr FieldSpec Fields[] = {Data};
    static constexpr std::size_t MinSize = 2;

    using FrameView<Derived>::FrameView;

    std::uint8_t getData() const { return this->template readField<Data>(); }
    void setData(std::uint8_t value) { this->template writeField<Data>(value); }
};

} // namespace tarvo::frame::knx
