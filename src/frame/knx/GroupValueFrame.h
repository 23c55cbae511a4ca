#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

/// The group value response and write with their value in whole octets from octet 2.
/// Bits 5..0 of octet 1 belong to no field here: the short forms keep their value there.
template <class Derived>
class GroupValueFrame : public FrameView<Derived>
{
public:
    static constexpr FieldSpec Data = tail("data", 2);
    static constexpr FieldSpec Fields[] = {Data};
    static constexpr std::size_t MinSize = 2;

    using FrameView<Derived>::FrameView;
};

} // namespace tarvo::frame::knx
