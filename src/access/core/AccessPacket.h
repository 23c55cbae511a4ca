#pragma once

#include "connector/Packet.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {

/// Base of the packets that travel through an access port. Decoding adds the fields of the
/// packet's protocol to the generic keys, through the installed frame decoder.
class AccessPacket : public connector::Packet
{
public:
    /// Writes the keys of the frame in `bytes` (protocol by name, such as "knx") into the
    /// collection; raises on bytes it cannot decode.
    using FrameDecoder = void (*)(utility::PropertyCollection& collection, const std::uint8_t* bytes,
                                  std::size_t size, const std::string& protocol);

    AccessPacket();
    explicit AccessPacket(unsigned long size);
    explicit AccessPacket(const std::vector<std::uint8_t>& bytes);
    ~AccessPacket() override;

    /// Installs the process-wide frame decoder (null: packets decode the generic keys only); the
    /// library's decoder by protocol name (tarvo::frame::decode) until then.
    static void setFrameDecoder(FrameDecoder decoder);
    static FrameDecoder getFrameDecoder();

protected:
    /// The generic keys, then the decoder's keys; a decoder failure keeps what was written
    /// up to it and is never passed on.
    void decodeImpl(utility::PropertyCollection& collection) const override;

    /// The packet as class P sharing ownership, or null; with `raise` a null result raises
    /// "Packet conversion failed".
    template <class P>
    static std::shared_ptr<P> convertTo(const std::shared_ptr<connector::Packet>& packet, bool raise)
    {
        auto converted = std::dynamic_pointer_cast<P>(packet);
        if (!converted && raise)
            raiseException("Packet conversion failed");
        return converted;
    }
};

} // namespace tarvo::access
