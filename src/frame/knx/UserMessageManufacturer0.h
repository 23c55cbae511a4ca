#pragma once

#include "frame/knx/UserMessageManufacturerFrame.h"

namespace tarvo::frame::knx {

/// Manufacturer user message 0.
class UserMessageManufacturer0 final : public UserMessageManufacturerFrame<UserMessageManufacturer0, 0>
{
public:
    using UserMessageManufacturerFrame::UserMessageManufacturerFrame;
};

} // namespace tarvo::frame::knx
