/*
 * Builds a transport packet from report octets and marks it with the "usb" protocol; the pointer
 * form copies the octets into a vector and delegates, so both constructors set the protocol.
 */
#include "access/usb/UsbPacket.h"

#include "utility/Lasting.h"

namespace tarvo::access {

const std::string& UsbPacket::ProtocolName = utility::lastingText("usb");

UsbPacket::UsbPacket(const std::vector<std::uint8_t>& bytes)
    : TransportPacket(bytes)
{
    setProtocol(ProtocolName);
}

UsbPacket::UsbPacket(const std::uint8_t* data, std::size_t size)
    : UsbPacket(std::vector<std::uint8_t>(data, data + size))
{
}

UsbPacket::~UsbPacket() = default;

std::shared_ptr<UsbPacket> UsbPacket::convert(const std::shared_ptr<connector::Packet>& packet, bool raise)
{
    return convertTo<UsbPacket>(packet, raise);
}

} // namespace tarvo::access
