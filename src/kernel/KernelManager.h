#pragma once

#include "kernel/ProtocolStack.h"

#include <memory>

namespace tarvo::access {
class KnxPacket;
}

namespace tarvo::kernel {

/// The protocol stack through which device-management services reach a device. On top of
/// the stack it sends with flow control: one telegram, then its outcome for the telegram's
/// destination (the interface's L_Data.con, for connected data released by the transport
/// layer only after the device's T_ACK, or a T_Disconnect for the device). The transport
/// connection is opened first when the telegram is connected data and none is open.
class KernelManager : public ProtocolStack
{
public:
    /// How long the confirmation of a T_Connect is awaited.
    static constexpr unsigned int ConnectConfirmTimeout = 1000;

    KernelManager();
    /// Stops the stack; errors are swallowed.
    ~KernelManager() override;

    /// Sends one cEMI telegram through the started stack and waits up to `timeout` ms for its
    /// outcome. Raises ConnectionFailedRejectedException / ConnectionFailedNoResponseException
    /// (0x300A) when the connection cannot be opened, NegativeConfirmException (0x3006),
    /// DisconnectedException (0x3004), ConnectionFailedNoResponseException (0x300A, a
    /// T_Disconnect with the confirm flag) or ConfirmTimeoutException (0x300B) for the
    /// telegram, and the stack's layer errors unchanged. A null packet fails with
    /// Poco::NullPointerException "knxPacket".
    void sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout);
};

} // namespace tarvo::kernel
