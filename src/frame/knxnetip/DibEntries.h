#pragma once

#include "frame/Buffer.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <cstdint>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The lists of fixed-size entries that some DIBs carry behind their head (service families,
/// tunnelling slots). Entry is a frame view whose minimum size is the entry size.
class DibEntries
{
public:
    DibEntries() = delete;

    /// Views of the entries of data, from its start; a remainder shorter than an entry is left out.
    /// The views stay valid while the octets under data live and do not move.
    template <class Entry>
    static void split(const Buffer& data, std::vector<Entry>& entries)
    {
        constexpr std::size_t size = Entry::Descriptor.minSize;
        entries.clear();
        entries.reserve(data.getSize() / size);
        for (std::size_t at = 0; size <= data.getSize() - at; at += size)
        {
            Buffer entry = data.getBuffer(at, size);
            entries.emplace_back(entry.getPointer(), size, Buffer::Reference);
        }
    }

    /// Poco::RangeException when count exceeds maxCount; what names the entries in its text.
    static void checkCount(std::size_t count, std::size_t maxCount, const char* what)
    {
        if (count > maxCount)
            throw Poco::RangeException(fmt::format("Too many {}: {} (at most {})", what, count, maxCount));
    }

    /// The entries' octets one after another. Poco::RangeException when there are more than
    /// maxCount, so that the DIB's 8-bit structure length can still carry them.
    template <class Entry>
    static Buffer join(const std::vector<Entry>& entries, std::size_t maxCount, const char* what)
    {
        checkCount(entries.size(), maxCount, what);
        std::vector<std::uint8_t> octets;
        octets.reserve(entries.size() * Entry::Descriptor.minSize);
        for (const Entry& entry : entries)
            octets.insert(octets.end(), entry.begin(), entry.end());
        return Buffer(octets);
    }
};

} // namespace tarvo::frame::knxnetip
