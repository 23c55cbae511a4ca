/*
 * Builds frames in three ways, empty, from a vector or from a raw buffer, and labels each with the
 * same protocol text.
 */
#include "access/ip/details/KnxNetIpPacket.h"

#include "utility/Lasting.h"

#include <algorithm>

namespace tarvo::access {

const std::string& KnxNetIpPacket::ProtocolName = utility::lastingText("KNXnet/IP");

KnxNetIpPacket::KnxNetIpPacket() : TransportPacket(0ul)
{
    setProtocol(ProtocolName);
}

KnxNetIpPacket::KnxNetIpPacket(const std::vector<std::uint8_t>& frame) : TransportPacket(frame)
{
    setProtocol(ProtocolName);
}

KnxNetIpPacket::KnxNetIpPacket(const std::uint8_t* data, std::size_t size)
    : TransportPacket(static_cast<unsigned long>(size))
{
    // The base constructor has already sized the buffer to size octets, so the copy fits exactly.
    std::copy(data, data + size, getBuffer().begin());
    setProtocol(ProtocolName);
}

KnxNetIpPacket::~KnxNetIpPacket() = default;

} // namespace tarvo::access
