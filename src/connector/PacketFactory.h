#pragma once

#include <cstdint>
#include <memory>

namespace tarvo::connector {

class Packet;

/// The default maker of packets from received bytes.
class PacketFactory
{
public:
    virtual ~PacketFactory();
    /// A plain packet of `size` zero bytes, then filled from `data` (a null pointer keeps the zeros).
    virtual std::shared_ptr<Packet> create(const uint8_t* data, unsigned long size);
};

} // namespace tarvo::connector
