#pragma once

#include "access/core/TransportPacket.h"

namespace tarvo::access {

/// One received KNX USB HID report, its 64 octets as they came; protocol "usb".
class UsbPacket : public TransportPacket
{
public:
    static const std::string& ProtocolName;

    explicit UsbPacket(const std::vector<std::uint8_t>& bytes);
    UsbPacket(const std::uint8_t* data, std::size_t size);
    ~UsbPacket() override;

    static std::shared_ptr<UsbPacket> convert(const std::shared_ptr<connector::Packet>& packet, bool raise = false);
};

} // namespace tarvo::access
