#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::frame {
class Buffer;
}

namespace tarvo::frame::knxnetip {

/// What checkDatagram found: Valid, or the first rule a received datagram breaks.
enum class DatagramCheck : std::uint8_t
{
    Valid,
    TooShort,     ///< fewer octets than a header
    HeaderLength, ///< octet 0 is not 6
    Version,      ///< the protocol version is not 1.x (0x10 to 0x1F)
    TotalLength   ///< the total length differs from the datagram's size: cut or padded
};

/// The one test every KNXnet/IP receiver runs on a datagram before it reads anything else:
/// at least 6 octets, header length 6, protocol version 1.x and a total length equal to the
/// datagram's size (utility::KnxNetIpFraming, the rule by which the readers and the masking dump
/// split octets into datagrams, with the versions 1.x). Reads nothing past size and never throws;
/// a null pointer is TooShort.
DatagramCheck checkDatagram(const std::uint8_t* data, std::size_t size) noexcept;
DatagramCheck checkDatagram(const Buffer& datagram) noexcept;

/// A short English text for log lines ("valid", "too short", ...).
const char* toString(DatagramCheck check) noexcept;

} // namespace tarvo::frame::knxnetip
