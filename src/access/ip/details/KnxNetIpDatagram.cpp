/*
 * Checks the frame header of a received datagram and renders datagrams as hex text. For the dump,
 * cemiOffset finds where a carried cEMI telegram starts, and the octets from there on go through
 * the masking dump. check and dump are independent: dump also accepts octets that check would
 * refuse.
 */
#include "access/ip/details/KnxNetIpDatagram.h"

#include "utility/HexDump.h"

#include <algorithm>

namespace tarvo::access {

namespace {

constexpr std::size_t kHeaderLength = 6;

/// The services that carry a cEMI telegram, and whether a connection header stands before it.
struct CemiCarrier
{
    std::uint16_t serviceType;
    bool connectionHeader;
};

// A service missing here is dumped in plain, so any further service that carries cEMI needs a row.
constexpr CemiCarrier kCemiCarriers[] = {
    {0x0310, true},  // DEVICE_CONFIGURATION_REQUEST
    {0x0420, true},  // TUNNELLING_REQUEST
    {0x0530, false}, // ROUTING_INDICATION
    {0x0533, false}, // ROUTING_SYSTEM_BROADCAST
};

std::uint16_t word(const std::uint8_t* data)
{
    // High octet first: 04 20 gives 0x0420.
    return static_cast<std::uint16_t>((data[0] << 8) | data[1]);
}

/// Offset of the carried cEMI telegram, or 0 when the datagram carries none.
std::size_t cemiOffset(const std::uint8_t* data, std::size_t size)
{
    if (size < kHeaderLength)
        return 0;
    const std::uint16_t serviceType = word(data + 2);
    const auto carrier = std::find_if(std::begin(kCemiCarriers), std::end(kCemiCarriers),
                                      [&](const CemiCarrier& c) { return c.serviceType == serviceType; });
    if (carrier == std::end(kCemiCarriers))
        return 0;
    if (!carrier->connectionHeader)
        return kHeaderLength;
    if (size <= kHeaderLength)
        return 0;
    // The connection header starts with its own length: with 4 there, the telegram starts at 6 + 4
    // = 10.
    const std::size_t offset = kHeaderLength + data[kHeaderLength];
    // A length that reaches the end or beyond leaves no telegram. 0 can stand for "none" because a
    // real offset is at least 6.
    return offset < size ? offset : 0;
}

} // namespace

bool KnxNetIpDatagram::check(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& versions)
{
    // The size is tested before the first octet is read, and it also covers the reads at offsets 1
    // to 5 below.
    if (data == nullptr || size < kHeaderLength || data[0] != kHeaderLength)
        return false;
    if (std::find(versions.begin(), versions.end(), data[1]) == versions.end())
        return false;
    return word(data + 4) == size;
}

std::string KnxNetIpDatagram::dump(const std::uint8_t* data, std::size_t size)
{
    const std::size_t offset = cemiOffset(data, size);
    if (offset == 0)
        return utility::HexDump::plain(data, size);
    return utility::HexDump::plain(data, offset) + " " + utility::HexDump::masked(data + offset, size - offset);
}

} // namespace tarvo::access
