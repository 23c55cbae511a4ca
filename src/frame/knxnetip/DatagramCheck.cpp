#include "frame/knxnetip/DatagramCheck.h"

#include "frame/Buffer.h"
#include "frame/knxnetip/KnxNetIpHeader.h"

namespace tarvo::frame::knxnetip {

DatagramCheck checkDatagram(const std::uint8_t* data, std::size_t size) noexcept
{
    if (data == nullptr || size < KnxNetIpHeader::DefaultHeaderLength)
        return DatagramCheck::TooShort;
    if (data[0] != KnxNetIpHeader::DefaultHeaderLength)
        return DatagramCheck::HeaderLength;
    if ((data[1] >> 4) != (KnxNetIpHeader::DefaultProtocolVersion >> 4))
        return DatagramCheck::Version;
    const std::size_t total = (static_cast<std::size_t>(data[4]) << 8) | data[5];
    if (total != size)
        return DatagramCheck::TotalLength;
    return DatagramCheck::Valid;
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
    return "unknown";
}

} // namespace tarvo::frame::knxnetip
