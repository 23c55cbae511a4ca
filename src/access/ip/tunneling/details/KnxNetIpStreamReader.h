#pragma once

#include "utility/HexDump.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::access {

/// The octets of a KNXnet/IP byte stream (TCP) as the socket layer reads them: the octets that
/// do not yet form a complete frame stay pending between reads, and every complete frame is cut
/// out by utility::KnxNetIpFraming, the rule that the masking of the "KNXNet/IP rx:" lines
/// follows as well. Beside the pending octets it keeps what that masking needs of the reads
/// before: the last octets dropped in front of them (a header that began there) and the hidden
/// octets that reach into the next read.
///
/// Not thread-safe: the socket layer calls it under its receive mutex.
class KnxNetIpStreamReader
{
public:
    /// Appends the octets of one read to the pending ones.
    void append(const std::uint8_t* data, std::size_t size);
    /// The octets of the last read as the "KNXNet/IP rx:" line shows them, masked as the
    /// continuation of the stream; called between append() and cut(), for every read or for
    /// some (a read without a line leaves its octets to the next line's masking to look through).
    std::string maskedRead(const utility::KnxNetIpFraming::Versions& versions);
    /// Cuts every complete frame out of the pending octets, in order: take(octets, size) for
    /// each (the octets are valid during the call). The octets before the next frame start are
    /// dropped; a partial frame, or fewer octets than a header, stay pending.
    template <class Take>
    void cut(const utility::KnxNetIpFraming::Versions& versions, Take&& take);

    std::size_t pendingSize() const { return _octets.size() - _context; }
    /// Forgets every octet (a new connection).
    void clear();

private:
    /// Drops the octets before _octets[end] but the last context ones.
    void dropBefore(std::size_t end);

    std::vector<std::uint8_t> _octets; // [dropped context | pending]
    std::size_t _context = 0;
    std::size_t _read = 0;    // where the last read's octets begin
    std::size_t _scanned = 0; // the octets the masking of earlier lines has looked through
    utility::HexDump::Ranges _carried;
};

template <class Take>
void KnxNetIpStreamReader::cut(const utility::KnxNetIpFraming::Versions& versions, Take&& take)
{
    using Framing = utility::KnxNetIpFraming;
    std::size_t at = _context;
    for (;;)
    {
        const Framing::Piece piece = Framing::next(_octets.data(), at, _octets.size(), versions);
        if (piece.kind == Framing::Kind::Cut || piece.kind == Framing::Kind::Undecided)
            break;
        if (piece.kind == Framing::Kind::Datagram)
            take(_octets.data() + piece.first, piece.last - piece.first);
        at = piece.last;
    }
    dropBefore(at);
}

} // namespace tarvo::access
