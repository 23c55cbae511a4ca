/*
 * Turns the verdict of the shared framing rules into a DatagramCheck and that into log text. The
 * Buffer overload passes its pointer and size to the raw one, which adds the exact size
 * comparison.
 */
#include "frame/knxnetip/DatagramCheck.h"

#include "frame/Buffer.h"
#include "utility/KnxNetIpFraming.h"

namespace tarvo::frame::knxnetip {

DatagramCheck checkDatagram(const std::uint8_t* data, std::size_t size) noexcept
{
    using Framing = utility::KnxNetIpFraming;
    switch (Framing::header(data, 0, size, Framing::Versions::versionOne()))
    {
    case Framing::Header::TooShort:
        return DatagramCheck::TooShort;
    case Framing::Header::HeaderLength:
        return DatagramCheck::HeaderLength;
    case Framing::Header::Version:
        return DatagramCheck::Version;
    case Framing::Header::TotalLength:
        return DatagramCheck::TotalLength;
    case Framing::Header::Start:
        break;
    }
    // Reached only after Start. The declared length must equal size exactly: a header declaring 20
    // octets in a 22-octet datagram gives TotalLength.
    return Framing::totalLength(data, 0) == size ? DatagramCheck::Valid : DatagramCheck::TotalLength;
}

DatagramCheck checkDatagram(const Buffer& datagram) noexcept
{
    return checkDatagram(datagram.getPointer(), datagram.getSize());
}

const char* toString(DatagramCheck check) noexcept
{
    switch (check)
    {
    case DatagramCheck::Valid:
        return "valid";
    case DatagramCheck::TooShort:
        return "too short for a KNXnet/IP header";
    case DatagramCheck::HeaderLength:
        return "header length is not 6";
    case DatagramCheck::Version:
        return "protocol version is not 1.x";
    case DatagramCheck::TotalLength:
        return "total length differs from the datagram size";
    }
    // Only a value outside the enumeration, such as one from a cast, gets here.
    return "unknown";
}

} // namespace tarvo::frame::knxnetip
