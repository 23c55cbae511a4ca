#pragma once

#include "kernel/ProtocolStack.h"

#include <cstdint>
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
    /// The longest a send that gives connected data up waits for the transport layer to have
    /// removed its record of the connection: beyond a port's wait for the interface's
    /// confirmation of a telegram that the worker may be passing down at that moment.
    static constexpr unsigned int DisconnectWaitTimeout = 2000;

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
    ///
    /// With the kernel transport layer, connected data that fails leaves no connection behind
    /// that would refuse the next telegram to the device: unless the transport layer has ended
    /// the connection itself, or refused the telegram because another exchange on the
    /// connection waits (0x3005), a T_Disconnect is queued for the worker, and the call returns
    /// once the transport layer has removed its record (DisconnectWaitTimeout at most), without
    /// waiting for the T_Disconnect to reach the device. The next connected telegram opens a
    /// new connection.
    void sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout);
    /// The same, cancellable: every wait (for the worker to take the T_Connect and the telegram
    /// down, for the T_Connect's confirmation, for the telegram's outcome and for the end of a
    /// connection given up) calls `cancelCheck` at least every CancelPollTimeout ms; a telegram
    /// given up that way is not sent any more, or its pass gives up the port's waits
    /// (ProtocolStack::sendCancellable), and the connection of connected data given up is
    /// ended as above (with the port's local transport layer: forgotten, and a T_Disconnect
    /// queued). What the check throws leaves the call unchanged. An empty check makes it the
    /// plain form.
    void sendWithFlowControl(std::shared_ptr<access::KnxPacket> packet, unsigned int timeout,
                             const CancelCheck& cancelCheck);

private:
    /// Opens the transport connection to the destination: a T_Connect and its confirmation.
    void openConnection(std::uint16_t destination, const CancelCheck& cancelCheck);
    /// Sends the telegram and waits for its outcome for the destination.
    void sendAndWait(std::shared_ptr<access::KnxPacket> packet, std::uint16_t destination, unsigned int timeout,
                     const CancelCheck& cancelCheck);
    /// Ends the connection to the destination that a sender gives up, whatever state the
    /// transport layer holds it in: forgotten in the connection set at once and a T_Disconnect
    /// queued for the worker; with the kernel transport layer, waited for until the layer has
    /// removed its record (DisconnectWaitTimeout at most), not for the port to send it. What
    /// the check throws meanwhile leaves the call.
    void forgetConnection(std::uint16_t destination, const CancelCheck& cancelCheck);
};

} // namespace tarvo::kernel
