#pragma once

namespace tarvo::frame::stack_rpc {

class ZdRpcPacket;

/// The protocol check of stack-RPC packets.
class Frame
{
public:
    /// The result of isValid: 0 for a valid packet, else the first check that failed.
    enum Result : int
    {
        Valid = 0,
        CheckFailed = 1,     ///< the check raised an exception
        NotTheTag = 2,       ///< the packet id is not "ZdRc"
        WrongVersion = 3,    ///< the version is not 0x0100
        UnknownService = 4,  ///< a service outside 1 to 6
        TooShort = 5,        ///< fewer octets than the header, or a body shorter than the body length
        BodyLengthRefused = 6 ///< a body length that the service does not take
    };

    /// Checks, in this order: the header's 12 octets, the tag, the version, a body of at least
    /// the body length, and the body lengths the service takes (a body longer than the body length
    /// passes). Never raises.
    static int isValid(const ZdRpcPacket& packet);
};

} // namespace tarvo::frame::stack_rpc
