#pragma once

#include <string>

namespace tarvo::kernel {

// The kernel error codes: constant name, code, text. Ignored (0x3003) marks a packet a layer
// consumed; it is never reported to a sender.
#define TARVO_KERNEL_ERRORS(X)                                                  \
    X(ProtocolError, 0x3000, "Protocol Error")                                  \
    X(Repeated, 0x3001, "Repeated")                                             \
    X(SequenceNumberError, 0x3002, "Sequence Number Error")                     \
    X(Ignored, 0x3003, "Ignored")                                               \
    X(Disconnected, 0x3004, "Disconnected")                                     \
    X(Rejected, 0x3005, "Rejected")                                             \
    X(NoResponseFromDevice, 0x3006, "No response from device")                  \
    X(NoLayersDefined, 0x3007, "No Layers Defined")                             \
    X(PacketError, 0x3008, "Packet Error")                                      \
    X(NoMoreConnections, 0x3009, "No More Connections")                         \
    X(ConnectionFailed, 0x300A, "Could not open transport layer connection")    \
    X(NoConfirm, 0x300B, "No confirm from device (T-Ack missing)")

/// The kernel error codes that layers set on protocol packets, their texts, and the one way
/// such a code reaches a sender.
class KernelErrorCodes
{
public:
#define TARVO_KERNEL_ERROR_CONSTANT(NAME, CODE, TEXT) static constexpr unsigned int NAME = CODE;
    TARVO_KERNEL_ERRORS(TARVO_KERNEL_ERROR_CONSTANT)
#undef TARVO_KERNEL_ERROR_CONSTANT

    KernelErrorCodes() = delete;

    /// The code's text; for an unknown code the default text, or "Unknown Kernel Error" when
    /// that is empty.
    static std::string getErrorMessage(unsigned int code, const std::string& defaultText);
    static std::string getErrorMessage(unsigned int code);

    /// Throws a Poco::Exception "Layer: {layerName} Error: {getErrorMessage(code, message)}"
    /// with the code.
    [[noreturn]] static void raiseError(unsigned int code, const std::string& message, const std::string& layerName);
    [[noreturn]] static void raiseError(unsigned int code, const std::string& layerName);
};

} // namespace tarvo::kernel
