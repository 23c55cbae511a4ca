#pragma once

#include "frame/knx/UserMessageManufacturerFrame.h"

namespace tarvo::frame::knx {

/// Manufacturer user message 3.
class UserMessageManufacturer3 final : public UserMessageManufacturerFrame<UserMessageManufacturer3, 3>
{
public:
    using UserMessageManufacturerFrame::UserMessageManufacturerFrame;
};

} // namespace tarvo::frame::knx
