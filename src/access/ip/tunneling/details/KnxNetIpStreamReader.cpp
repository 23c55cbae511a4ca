/*
 * Keeps the unfinished tail of a byte stream together with the positions its masking needs. Each
 * read goes through append(), optionally maskedRead(), then cut(), which ends in dropBefore() and
 * so shifts every stored position.
 */
#include "access/ip/tunneling/details/KnxNetIpStreamReader.h"

#include <algorithm>

namespace tarvo::access {

namespace {

/// Dropped octets kept for the masking: enough for a header that began among them.
constexpr std::size_t ContextSize = utility::KnxNetIpFraming::HeaderLength - 1;

} // namespace

void KnxNetIpStreamReader::append(const std::uint8_t* data, std::size_t size, ReadEnd end)
{
    _readEnd = end;
    _read = _octets.size();
    _octets.insert(_octets.end(), data, data + size);
}

std::string KnxNetIpStreamReader::maskedRead(const utility::KnxNetIpFraming::Versions& versions)
{
    utility::HexDump::StreamRead read;
    read.data = _octets.data();
    read.context = _context;
    read.first = _read;
    read.last = _octets.size();
    read.scanned = _scanned;
    read.inStep = _inStep;
    _scanned = _octets.size();
    return utility::HexDump::stream(read, versions, _carried);
}

// With a ContextSize of 5, an end of 20 keeps 5 octets and drops 15; a carried range from 12 to 22
// then becomes 0 to 7.
void KnxNetIpStreamReader::dropBefore(std::size_t end)
{
    const std::size_t kept = std::min(end, ContextSize);
    const std::size_t dropped = end - kept;
    _octets.erase(_octets.begin(), _octets.begin() + static_cast<std::ptrdiff_t>(dropped));
    _context = kept;
    _read = 0;
    _scanned = _scanned > dropped ? _scanned - dropped : 0;
    // What the masking hid beyond the read moves with the octets.
    std::size_t left = 0;
    // Compacts in place: left never overtakes the range being read.
    for (const utility::HexDump::Range& range : _carried)
    {
        if (range.last > dropped)
            _carried[left++] = utility::HexDump::Range{std::max(range.first, dropped) - dropped, range.last - dropped};
    }
    _carried.resize(left);
}

void KnxNetIpStreamReader::clear()
{
    _octets.clear();
    _context = 0;
    _read = 0;
    _scanned = 0;
    _carried.clear();
    _inStep = true;
}

} // namespace tarvo::access
