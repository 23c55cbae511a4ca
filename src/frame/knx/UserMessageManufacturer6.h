#pragma once

#include "frame/knx/UserMessageManufacturerFrame.h"

namespace tarvo::frame::knx {

/// Manufacturer user message 6.
class UserMessageManufacturer6 final : public UserMessageManufacturerFrame<UserMessageManufacturer6, 6>
{
public:
    using UserMessageManufacturerFrame::UserMessageManufacturerFrame;
};

} // namespace tarvo::frame::knx
