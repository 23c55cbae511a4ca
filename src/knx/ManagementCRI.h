#pragma once

#include "knx/AbstractCRI.h"

namespace tarvo {
namespace knx {

/// The CRI of a device-management connection (type 3): length and type only.
class ManagementCRI : public AbstractCRI
{
public:
    static constexpr std::uint8_t ConnectionType = 3;

    ManagementCRI() : AbstractCRI(ConnectionType, true) {}
    ~ManagementCRI() override;
};

} // namespace knx
} // namespace tarvo
