#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// The KNXnet/IP data services of a connection type (3 device management, 4 tunnelling).
/// Other connection types throw Poco::InvalidArgumentException.
class ServiceTypes
{
public:
    ServiceTypes() = delete;

    static std::uint16_t getDataRequestServiceType(unsigned char connectionType);
    static std::uint16_t getDataAckServiceType(unsigned char connectionType);
};

} // namespace knx
} // namespace tarvo
