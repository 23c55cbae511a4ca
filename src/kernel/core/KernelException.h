/*
 * Declares the kernel's exception classes from one table, which the source file expands a second
 * time to implement them, so a new class takes one row. Each class in it derives from
 * KernelException, directly or through another row, and so from Poco::Exception.
 * KernelErrorCodes::raiseError throws a plain Poco::Exception instead: a handler for
 * KernelException catches the refusal of a send on a stopped stack, but not a layer's error that
 * txImpl raises, though both can carry 0x3000.
 */
#pragma once

#include "utility/ExceptionTable.h"

namespace tarvo::kernel {

// The kernel exception family. One row per class: class, base, code it is raised with,
// name() text. Every base precedes the classes derived from it. Classes the library never
// raises itself carry the code of the kernel error they stand for.
#define TARVO_KERNEL_EXCEPTIONS(X)                                                                                   \
    X(KernelException, Poco::Exception, 0x3000, "tarvoKernel exception")                                           \
    X(RepeatedException, KernelException, 0x3001, "Telegram Repeated")                                            \
    X(SequenceNumberErrorException, KernelException, 0x3002, "Sequence Number Error")                              \
    X(IgnoredException, KernelException, 0x3003, "Telegram Ignored")                                              \
    X(DisconnectedException, KernelException, 0x3004, "Connection Disconnected")                                  \
    X(RejectedException, KernelException, 0x3005, "Telegram Rejected")                                            \
    X(NoResponseFromDeviceException, KernelException, 0x3006, "No response from device")                          \
    X(NegativeConfirmException, NoResponseFromDeviceException, 0x3006,                                             \
      "No response from device (received negative L_Data.con)")                                                    \
    X(ResponseTimeoutException, NoResponseFromDeviceException, 0x3006, "No response from device")                 \
    X(NoLayersDefinedException, KernelException, 0x3007, "No layers defined")                                      \
    X(PacketException, KernelException, 0x3008, "Packet type not supported")                                       \
    X(NoMoreConnectionsException, KernelException, 0x3009, "No more connections allowed")                          \
    X(ConnectionFailedException, KernelException, 0x300A,                                                          \
      "Could not open transport layer connection. No confirm from device or it rejected the connection.")          \
    X(ConnectionFailedNoResponseException, ConnectionFailedException, 0x300A,                                      \
      "Could not open transport layer connection.\nNo confirm from device.")                                       \
    X(ConnectionFailedRejectedException, ConnectionFailedException, 0x300A,                                        \
      "Could not open transport layer connection.\nDevice rejected the connection.")                               \
    X(ConfirmTimeoutException, KernelException, 0x300B, "No confirm from device")

// Row order matters because a base must be a complete type before a class can derive from it.
// Codes repeat within a branch: 0x3006 and 0x300A each stand for three classes, so only the type
// tells a negative confirm from a timeout. The codes are written out apart from the list in
// KernelErrorCodes.h, so a changed code has to be changed in both.
TARVO_KERNEL_EXCEPTIONS(TARVO_DECLARE_EXCEPTION_ROW)

} // namespace tarvo::kernel
