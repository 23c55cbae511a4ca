#pragma once

namespace tarvo {
namespace knx {

/// Constants shared by the KNXnet/IP messages and the ports that send them.
class KnxNetIp
{
public:
    KnxNetIp() = delete;

    /// The KNXnet/IP system-setup multicast group used by routing and device search.
    static const char* const SystemSetupMulticastAddress;
};

} // namespace knx
} // namespace tarvo
