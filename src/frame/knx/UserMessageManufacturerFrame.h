#pragma once

#include "frame/FrameView.h"

namespace tarvo::frame::knx {

inline constexpr const char* UserMessageManufacturerNames[] = {
    "UserMessageManufacturer0", "UserMessageManufacturer1", "UserMessageManufacturer2", "UserMessageManufacturer3",
    "UserMessageManufacturer4", "UserMessageManufacturer5", "UserMessageManufacturer6"};

/// The manufacturer user messages 0 to 6 (APCI 0x2F8 + Index): the APCI, then free
/// manufacturer data to the end of the frame. They differ in nothing but APCI and name.
template <class Derived, std::uint16_t Index>
class UserMessageManufacturerFrame : public FrameView<Derived>
{
    static_assert(Index < 7, "manufacturer user messages are numbered 0 to 6");

public:
    static constexpr FieldSpec Data = tail("data", 2);
    static constexpr FieldSpec Fields[] = {Data};
    static constexpr FrameSpec Spec =
        frameSpec(UserMessageManufacturerNames[Index], "knx", ApciForm::Long10, 0x2F8 + Index, 2, Fields);

    using FrameView<Derived>::FrameView;
};

} // namespace tarvo::frame::knx
