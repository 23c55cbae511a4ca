/*
 * Turns received bytes into a shared packet; a subclass that overrides create() can hand out
 * another kind instead.
 */
#include "connector/PacketFactory.h"

#include "connector/Packet.h"

namespace tarvo::connector {

PacketFactory::~PacketFactory() = default;

std::shared_ptr<Packet> PacketFactory::create(const uint8_t* data, unsigned long size)
{
    auto packet = std::make_shared<Packet>(size);
    packet->readFromBuffer(data, size);
    return packet;
}

} // namespace tarvo::connector
