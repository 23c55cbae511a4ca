/*
 * Creates transport packets on top of AccessPacket, by size or from given octets, and converts
 * general packets to this type.
 */
#include "access/core/TransportPacket.h"

namespace tarvo::access {

TransportPacket::TransportPacket() : AccessPacket(128ul) {}

TransportPacket::TransportPacket(unsigned long size) : AccessPacket(size) {}

TransportPacket::TransportPacket(const std::vector<std::uint8_t>& bytes) : AccessPacket(bytes) {}

TransportPacket::~TransportPacket() = default;

std::shared_ptr<TransportPacket> TransportPacket::convert(const std::shared_ptr<connector::Packet>& packet,
                                                          bool raise)
{
    // What a packet of another type yields is up to convertTo, which gets `raise` unchanged.
    return convertTo<TransportPacket>(packet, raise);
}

} // namespace tarvo::access
