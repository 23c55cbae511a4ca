#pragma once

#include "access/core/TransportPacket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::access {

/// One raw KNXnet/IP frame as it crossed a connection's socket, shown to the connector's
/// queues, signals and packet trace. Protocol "KNXnet/IP" unless the socket layer sets
/// another text. Always held through std::shared_ptr.
class KnxNetIpPacket : public TransportPacket
{
public:
    static const std::string& ProtocolName;

    /// An empty frame.
    KnxNetIpPacket();
    /// A copy of the frame's octets.
    explicit KnxNetIpPacket(const std::vector<std::uint8_t>& frame);
    /// A copy of size octets from data (a receive buffer).
    KnxNetIpPacket(const std::uint8_t* data, std::size_t size);
    ~KnxNetIpPacket() override;
};

} // namespace tarvo::access
