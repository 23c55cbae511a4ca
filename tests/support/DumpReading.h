#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::test {

/// One item of a masking dump (utility::HexDump): an octet shown or masked, or a run of hidden
/// octets.
struct DumpItem
{
    enum class As : std::uint8_t
    {
        Clear,  ///< its two hexadecimal digits
        Masked, ///< "**"
        Hidden  ///< a run "(N octets hidden)"
    };
    As as = As::Clear;
    std::uint8_t value = 0; ///< the octet, for Clear
    std::size_t count = 1;  ///< the octets it stands for: 1 but for a run
};

/// Reads a dump text back into its items, in order: separated by single blanks, each two
/// upper-case hexadecimal digits, "**", "(1 octet hidden)" or "(N octets hidden)" with N above
/// 1. False for a text of any other form (items then holds what was read). Header-only, for the
/// tests and the fuzz targets alike.
inline bool readDump(const std::string& text, std::vector<DumpItem>& items)
{
    items.clear();
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::size_t at = 0;
    while (at < text.size())
    {
        if (at != 0)
        {
            if (text[at] != ' ' || at + 1 == text.size())
                return false;
            ++at;
        }
        if (text[at] == '(')
        {
            const std::size_t close = text.find(')', at);
            if (close == std::string::npos)
                return false;
            const std::string run = text.substr(at + 1, close - at - 1);
            const std::size_t blank = run.find(' ');
            if (blank == std::string::npos || blank == 0 || blank > 9 ||
                run.find_first_not_of("0123456789") != blank || run[0] == '0')
                return false;
            const std::size_t count = std::stoul(run.substr(0, blank));
            const std::string words = run.substr(blank);
            if (words != (count == 1 ? " octet hidden" : " octets hidden"))
                return false;
            items.push_back(DumpItem{DumpItem::As::Hidden, 0, count});
            at = close + 1;
            continue;
        }
        if (at + 2 > text.size())
            return false;
        if (text[at] == '*' && text[at + 1] == '*')
            items.push_back(DumpItem{DumpItem::As::Masked, 0, 1});
        else if (digit(text[at]) >= 0 && digit(text[at + 1]) >= 0)
            items.push_back(DumpItem{DumpItem::As::Clear,
                                     static_cast<std::uint8_t>(digit(text[at]) * 16 + digit(text[at + 1])), 1});
        else
            return false;
        at += 2;
    }
    return true;
}

/// The dumps of consecutive pieces of octets (the reads of a stream, say) laid over the octets:
/// how each octet is shown.
class ShownOctets
{
public:
    /// Lays the dump of the next `size` octets over them; false, laying nothing, when the text is
    /// no dump, stands for another number of octets, or shows an octet as another value than it
    /// has.
    bool add(const std::string& text, const std::uint8_t* octets, std::size_t size)
    {
        std::vector<DumpItem> items;
        if (!readDump(text, items))
            return false;
        std::size_t count = 0;
        for (const DumpItem& item : items)
        {
            if (item.count > size - count)
                return false;
            if (item.as == DumpItem::As::Clear && item.value != octets[count])
                return false;
            count += item.count;
        }
        if (count != size)
            return false;
        for (const DumpItem& item : items)
        {
            if (!_segments.empty() && _segments.back().as == item.as)
                _segments.back().last += item.count;
            else
                _segments.push_back(Segment{_size, _size + item.count, item.as});
            _size += item.count;
        }
        return true;
    }

    std::size_t size() const { return _size; }

    /// How the octet at the offset (below size()) is shown.
    DumpItem::As at(std::size_t offset) const
    {
        const auto found = std::upper_bound(_segments.begin(), _segments.end(), offset,
                                            [](std::size_t value, const Segment& s) { return value < s.last; });
        return found == _segments.end() ? DumpItem::As::Hidden : found->as;
    }

    /// How many of the octets [first, last) are shown as `as`.
    std::size_t count(DumpItem::As as, std::size_t first, std::size_t last) const
    {
        std::size_t counted = 0;
        for (const Segment& segment : _segments)
        {
            if (segment.as == as && segment.first < last && first < segment.last)
                counted += std::min(last, segment.last) - std::max(first, segment.first);
        }
        return counted;
    }

private:
    struct Segment
    {
        std::size_t first;
        std::size_t last;
        DumpItem::As as;
    };
    std::vector<Segment> _segments;
    std::size_t _size = 0;
};

} // namespace tarvo::test
