#pragma once

namespace tarvo {
namespace knx {

/// The system-broadcast flag of cEMI control field 1: 0 system broadcast, 1 broadcast.
class BroadcastType
{
public:
    BroadcastType() = delete;

    static constexpr int SystemBroadcast = 0;
    static constexpr int Broadcast = 1;

    /// 0 for the system-broadcast services, 1 otherwise (exact lookup of the APCI).
    static int getDefaultBroadcastType(unsigned short apci);
};

} // namespace knx
} // namespace tarvo
