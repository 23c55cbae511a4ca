#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The router status read, response and write: one opaque function octet.
template <class Derived>
class RouterStatusFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Function = u8("function", 2);
    static constexpr FieldSpec Fields[] = {Function};
    static constexpr std::size_t MinSize = 3;

    using FrameView<Derived>::FrameView;

    std::uint8_t getFunction() const { return this->template readField<Function>(); }
    void setFunction(std::uint8_t function) { this->template writeField<Function>(function); }
};

} // namespace tarvo::frame::knx
