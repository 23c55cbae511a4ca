#pragma once

#include "frame/FrameCodec.h"

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The fixed-width octet strings of the secure bodies (public values, authentication codes,
/// serial numbers): read as a copy, written from an octet vector. An empty vector writes
/// nothing; a shorter one throws BufferTooSmallException (0x7002); octets beyond the width are
/// ignored.
class OctetString
{
public:
    OctetString() = delete;

    static std::vector<std::uint8_t> read(const Buffer& body, const FieldDescriptor& field)
    {
        return FrameCodec::readBytes(body, field).getVector();
    }

    static void write(Buffer& body, const FieldDescriptor& field, const std::vector<std::uint8_t>& octets)
    {
        if (!octets.empty())
            FrameCodec::writeBytes(body, field, Buffer(octets));
    }
};

} // namespace tarvo::frame::knxnetip
