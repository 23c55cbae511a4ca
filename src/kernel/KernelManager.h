#pragma once

#include "kernel/ProtocolStack.h"

#include <functional>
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
    /// The longest a cancellable send waits before it asks again whether it is cancelled.
    static constexpr unsigned int CancelPollTimeout = 100;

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
    /// The same, cancellable: every wait (for the worker to take the T_Connect and the telegram
    /// down, for the T_Connect's confirmation and for the telegram's outcome) calls `cancelCheck`
    /// at least every CancelPollTimeout ms; a telegram given up that way is not sent any more, or
    /// its pass gives up the port's waits (ProtocolStack::sendCancellable). When the check throws
    /// while connected data waits, a T_Disconnect is queued for the worker first (the connection
    /// would be left connecting, or waiting for the device's T_ACK, and refuse the next
    /// telegram), without waiting for it, then its exception leaves the call unchanged. An empty
    /// check makes it the plain form.
    void sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout,
                             const CancelCheck& cancelCheck);
};

} // namespace tarvo::kernel
