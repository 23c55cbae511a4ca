/*
 * Splits received octets into KNXnet/IP datagrams, keeping no state between calls. header() tests
 * one offset, and next() repeats that test octet by octet to find where a piece ends. A caller
 * walks a stream by passing each piece's end as the next start.
 */
#include "utility/KnxNetIpFraming.h"

#include <algorithm>

namespace tarvo::utility {

bool KnxNetIpFraming::Versions::accepts(std::uint8_t version) const noexcept
{
    switch (_kind)
    {
    case Kind::List:
        return std::find(_list->begin(), _list->end(), version) != _list->end();
    case Kind::VersionOne:
        return (version >> 4) == 1;
    case Kind::Any:
        break;
    }
    return true;
}

KnxNetIpFraming::Header KnxNetIpFraming::header(const std::uint8_t* data, std::size_t at, std::size_t size,
                                                const Versions& versions) noexcept
{
    // The test at > size comes before the subtraction, which would otherwise wrap to a huge
    // unsigned value.
    if (data == nullptr || at > size || size - at < HeaderLength)
        return Header::TooShort;
    if (data[at] != HeaderLength)
        return Header::HeaderLength;
    if (!versions.accepts(data[at + 1]))
        return Header::Version;
    // A shorter total length would consume nothing of a stream.
    if (totalLength(data, at) < HeaderLength)
        return Header::TotalLength;
    return Header::Start;
}

KnxNetIpFraming::Piece KnxNetIpFraming::next(const std::uint8_t* data, std::size_t at, std::size_t size,
                                             const Versions& versions) noexcept
{
    for (std::size_t i = at;; ++i)
    {
        const Header found = header(data, i, size, versions);
        // With 8 junk octets from offset 0, offset 3 has only 5 left: the piece is Junk [0, 3),
        // and those 5 stay because they may begin a header.
        if (found == Header::TooShort)
            return i == at ? Piece{Kind::Undecided, at, size} : Piece{Kind::Junk, at, i};
        if (found != Header::Start)
            continue;
        if (i != at)
            return Piece{Kind::Junk, at, i};
        const std::size_t total = totalLength(data, at);
        return total <= size - at ? Piece{Kind::Datagram, at, at + total} : Piece{Kind::Cut, at, size};
    }
}

bool KnxNetIpFraming::isDatagram(const std::uint8_t* data, std::size_t size, const Versions& versions) noexcept
{
    // The header test runs first, so totalLength() reads octets 4 and 5 only when they exist.
    return header(data, 0, size, versions) == Header::Start && totalLength(data, 0) == size;
}

} // namespace tarvo::utility
