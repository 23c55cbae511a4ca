#pragma once

#include "access/core/AccessPacket.h"

namespace tarvo::access {

/// A packet carrying one raw frame of the transport under a port (a USB HID report or a
/// KNXnet/IP frame); its creators set the protocol.
class TransportPacket : public AccessPacket
{
public:
    /// 128 zero bytes, for the creator to overwrite.
    TransportPacket();
    explicit TransportPacket(unsigned long size);
    explicit TransportPacket(const std::vector<std::uint8_t>& bytes);
    ~TransportPacket() override;

    static std::shared_ptr<TransportPacket> convert(const std::shared_ptr<connector::Packet>& packet,
                                                    bool raise = false);
};

} // namespace tarvo::access
