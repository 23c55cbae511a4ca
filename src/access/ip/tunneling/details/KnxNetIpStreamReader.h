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
/// It also keeps whether it is in step with its peer (KnxNetIpFraming::inStepBehind and
/// inStepAfterRead): a frame that it cuts after it dropped junk, and every frame behind that
/// one up to a read that took all the octets that had arrived and leaves nothing pending, is
/// cut out of step, and the frame's dumps hide it whole (the rx line of its read as well).
///
/// Not thread-safe: the socket layer calls it under its receive mutex.
class KnxNetIpStreamReader
{
public:
    /// How a read ended: with every octet that had arrived, or with its buffer full (more may
    /// wait behind them, from anywhere in a datagram).
    enum class ReadEnd : std::uint8_t
    {
        Drained,
        BufferFull
    };

    /// Appends the octets of one read to the pending ones.
    void append(const std::uint8_t* data, std::size_t size, ReadEnd end);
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
    /// Whether the reader is in step: during a take() of cut(), whether it cut that frame in
    /// step; between reads, whether it is in step where its pending octets begin.
    bool inStep() const { return _inStep; }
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
    bool _inStep = true;
    ReadEnd _readEnd = ReadEnd::Drained;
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
        _inStep = Framing::inStepBehind(_inStep, piece);
        if (piece.kind == Framing::Kind::Datagram)
            take(_octets.data() + piece.first, piece.last - piece.first);
        at = piece.last;
    }
    dropBefore(at);
    _inStep = Framing::inStepAfterRead(_inStep, pendingSize(), _readEnd == ReadEnd::Drained);
}

} // namespace tarvo::access
