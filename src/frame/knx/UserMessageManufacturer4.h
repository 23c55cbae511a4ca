#pragma once

#include "frame/knx/UserMessageManufacturerFrame.h"

namespace tarvo::frame::knx {

/// Manufacturer user message 4.
class UserMessageManufacturer4 final : public UserMessageManufacturerFrame<UserMessageManufacturer4, 4>
{
public:
    using UserMessageManufacturerFrame::UserMessageManufacturerFrame;
};

} // namespace tarvo::frame::knx
