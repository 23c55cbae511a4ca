/*
 * Packs telegrams into packets and reads packets back into telegrams.
 */
#include "access/ldm/details/TelegramExchange.h"

#include "knx/AbstractFormatter.h"

namespace tarvo::access {

std::shared_ptr<KnxPacket> TelegramExchange::toPacket(knx::AbstractFormatter& telegram)
{
    auto packet = std::make_shared<KnxPacket>(static_cast<unsigned long>(telegram.size()));
    telegram.write(packet->getBuffer());
    return packet;
}

bool TelegramExchange::readsInto(knx::AbstractFormatter& telegram, const KnxPacket& packet)
{
    try
    {
        telegram.read(packet.getBuffer());
        return true;
    }
    catch (const Poco::Exception&)
    {
        // Only Poco exceptions count as unreadable; others pass through. After false, the
        // telegram's fields must not be used.
        return false;
    }
}

} // namespace tarvo::access
