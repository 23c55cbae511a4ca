#pragma once

#include "knx/AbstractCRD.h"

namespace tarvo {
namespace knx {

/// The CRD of a device-management connection (type 3): length and type only.
class ManagementCRD : public AbstractCRD
{
public:
    static constexpr std::uint8_t ConnectionType = 3;

    ManagementCRD() : AbstractCRD(ConnectionType) {}
    ~ManagementCRD() override;
};

} // namespace knx
} // namespace tarvo
