#pragma once

#include "frame/Buffer.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// Poco::RangeException when count exceeds maxCount, so that an 8-bit structure length can
/// still carry the list; what names the entries in the text.
inline void checkEntryCount(std::size_t count, std::size_t maxCount, const char* what)
{
    if (count > maxCount)
        throw Poco::RangeException(fmt::format("Too many {}: {} (at most {})", what, count, maxCount));
}

/// The list of fixed-size entries that a DIB carries behind its head (service families,
/// tunnelling slots), kept by the DIB and filled on demand. Entry is a frame view whose minimum
/// size is the entry size. The entries view the DIB's octets, so a copy of the DIB starts with
/// an empty list of its own.
template <class Entry>
class DibEntries
{
public:
    DibEntries() = default;
    DibEntries(const DibEntries&) {}
    DibEntries& operator=(const DibEntries&)
    {
        _entries.clear();
        return *this;
    }

    /// Views of the entries of data, from its start; a remainder shorter than an entry is left
    /// out. The views stay valid while the octets under data live and do not move.
    const std::vector<Entry>& split(const Buffer& data)
    {
        constexpr std::size_t size = Entry::Descriptor.minSize;
        _entries.clear();
        _entries.reserve(data.getSize() / size);
        for (std::size_t at = 0; size <= data.getSize() - at; at += size)
        {
            Buffer entry = data.getBuffer(at, size);
            _entries.emplace_back(entry.getPointer(), size, Buffer::Reference);
        }
        return _entries;
    }

    /// The entries' octets one after another; Poco::RangeException for more than maxCount.
    static Buffer join(const std::vector<Entry>& entries, std::size_t maxCount, const char* what)
    {
        checkEntryCount(entries.size(), maxCount, what);
        std::vector<std::uint8_t> octets;
        octets.reserve(entries.size() * Entry::Descriptor.minSize);
        for (const Entry& entry : entries)
            octets.insert(octets.end(), entry.begin(), entry.end());
        return Buffer(octets);
    }

private:
    std::vector<Entry> _entries;
};

} // namespace tarvo::frame::knxnetip
