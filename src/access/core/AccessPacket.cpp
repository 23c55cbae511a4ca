/*
 * Decodes a packet in two stages: the base class writes the generic keys, then one decoder
 * function shared by the whole process adds those of the protocol. The decoder sits in an atomic
 * pointer, so it can be exchanged while other threads decode.
 */
#include "access/core/AccessPacket.h"

#include "frame/FrameDecoder.h"

#include <atomic>
#include <exception>

namespace tarvo::access {

namespace {

/// Packets decode themselves by their protocol name.
const AccessPacket::FrameDecoder defaultFrameDecoder = static_cast<AccessPacket::FrameDecoder>(&frame::decode);

// Held in a function-local static, which is built on the first call, so that packets used during
// static initialisation elsewhere already find a decoder.
std::atomic<AccessPacket::FrameDecoder>& frameDecoder()
{
    static std::atomic<AccessPacket::FrameDecoder> decoder{defaultFrameDecoder};
    return decoder;
}

} // namespace

AccessPacket::AccessPacket() = default;

AccessPacket::AccessPacket(unsigned long size) : Packet(size) {}

AccessPacket::AccessPacket(const std::vector<std::uint8_t>& bytes) : Packet(bytes) {}

AccessPacket::~AccessPacket() = default;

void AccessPacket::setFrameDecoder(FrameDecoder decoder)
{
    frameDecoder().store(decoder);
}

AccessPacket::FrameDecoder AccessPacket::getFrameDecoder()
{
    return frameDecoder().load();
}

void AccessPacket::decodeImpl(utility::PropertyCollection& collection) const
{
    Packet::decodeImpl(collection);
    const auto& bytes = getBuffer();
    if (bytes.empty())
        return;
    // Loaded once into a local: the null test and the call then see the same pointer even if
    // setFrameDecoder runs in between.
    const FrameDecoder decoder = getFrameDecoder();
    if (!decoder)
        return;
    try
    {
        // The protocol name comes from the packet's own properties; a packet without one hands the
        // decoder an empty name.
        decoder(collection, bytes.data(), bytes.size(), getPropertyCollection().getProperty(Protocol, "").toString());
    }
    catch (const std::exception&)
    {
        // A frame the decoder rejects still yields its generic keys.
    }
}

} // namespace tarvo::access
