/*
 * Builds packets from a size, from bytes or from a frame and labels them with the KNX protocol
 * name. The default and frame constructors delegate to the other two, which set the protocol; a
 * new constructor has to delegate as well or set it itself.
 */
#include "access/core/KnxPacket.h"

#include "knx/AbstractFrame.h"
#include "utility/Lasting.h"

namespace tarvo::access {

namespace {

constexpr unsigned long kDefaultSize = 128;

std::vector<std::uint8_t> bytesOf(knx::AbstractFrame& frame)
{
    std::vector<std::uint8_t> bytes;
    frame.write(bytes);
    return bytes;
}

} // namespace

const std::string& KnxPacket::ProtocolName = utility::lastingText("knx");
const std::string& KnxPacket::DATA_SEC_KEY = utility::lastingText("frame.security");
const std::string& KnxPacket::DATA_SEC_SEQ_NUM_KEY = utility::lastingText("frame.security.sequence_number");

KnxPacket::KnxPacket() : KnxPacket(kDefaultSize) {}

KnxPacket::KnxPacket(unsigned long size) : AccessPacket(size)
{
    setProtocol(ProtocolName);
}

KnxPacket::KnxPacket(const std::vector<std::uint8_t>& bytes) : AccessPacket(bytes)
{
    setProtocol(ProtocolName);
}

// The frame is written out before the packet is built, so the packet keeps its bytes and no
// reference to the frame.
KnxPacket::KnxPacket(knx::AbstractFrame& frame) : KnxPacket(bytesOf(frame)) {}

KnxPacket::~KnxPacket() = default;

std::shared_ptr<KnxPacket> KnxPacket::convert(const std::shared_ptr<connector::Packet>& packet, bool raise)
{
    return convertTo<KnxPacket>(packet, raise);
}

} // namespace tarvo::access
