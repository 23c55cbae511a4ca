#pragma once

#include "frame/knx/UserMessageManufacturerFrame.h"

namespace tarvo::frame::knx {

/// Manufacturer user message 1.
class UserMessageManufacturer1 final : public UserMessageManufacturerFrame<UserMessageManufacturer1, 1>
{
public:
    using UserMessageManufacturerFrame::UserMessageManufacturerFrame;
};

} // namespace tarvo::frame::knx
