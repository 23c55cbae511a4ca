#pragma once

#include "access/core/AccessPacket.h"

namespace tarvo::knx {
class AbstractFrame;
}

namespace tarvo::access {

/// A packet carrying exactly one KNX telegram (cEMI above the KNX port); protocol "knx".
class KnxPacket : public AccessPacket
{
public:
    static const std::string& ProtocolName;
    static const std::string& DATA_SEC_KEY;
    static const std::string& DATA_SEC_SEQ_NUM_KEY;

    /// 128 zero bytes, for the creator to overwrite.
    KnxPacket();
    explicit KnxPacket(unsigned long size);
    explicit KnxPacket(const std::vector<std::uint8_t>& bytes);
    /// The bytes the frame writes.
    explicit KnxPacket(knx::AbstractFrame& frame);
    ~KnxPacket() override;

    static std::shared_ptr<KnxPacket> convert(const std::shared_ptr<connector::Packet>& packet, bool raise = false);
};

} // namespace tarvo::access
