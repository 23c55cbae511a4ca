#pragma once

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "connector/WaitPacket.h"

#include <Poco/Exception.h>

#include <memory>
#include <string>

namespace tarvo::knx {
class AbstractFormatter;
}

namespace tarvo::access {

/// The steps that the local device managements share in their exchanges with the interface:
/// a telegram becomes a packet, an answer is awaited under the name of what was awaited, and
/// a received packet is read into the telegram it should be.
class TelegramExchange
{
public:
    TelegramExchange() = delete;

    /// The telegram written into a new packet of its size.
    static std::shared_ptr<KnxPacket> toPacket(knx::AbstractFormatter& telegram);

    /// Whether the packet's octets read into `telegram`; a read that raises counts as no.
    static bool readsInto(knx::AbstractFormatter& telegram, const KnxPacket& packet);

    /// The first KNX packet the wait policy accepts within the time-out; TelegramTimeoutException
    /// (4119) with `awaited` as its message when none came.
    template <class Policy>
    static std::shared_ptr<KnxPacket> await(Policy& policy, unsigned long timeout, const std::string& awaited)
    {
        try
        {
            return connector::waitPacketWithPolicy<KnxPacket>(policy, timeout);
        }
        catch (const Poco::TimeoutException&)
        {
            throw TelegramTimeoutException(awaited);
        }
    }
};

} // namespace tarvo::access
