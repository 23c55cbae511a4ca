#include "knx/DatapointTypeTable.h"

#include <iterator>
#include <string_view>

namespace tarvo {
namespace knx {

namespace {

// Build-time checks: every identifier is "DPT-m" or "DPST-m-s" in decimal without leading
// zeros, the identifiers ascend by main and subnumber (so none occurs twice), and each
// subtype follows its own main type.

struct Identifier
{
    bool valid = false;
    bool subtype = false;
    unsigned int main = 0;
    unsigned int sub = 0;
};

/// Reads a decimal number without leading zeros that starts at pos and ends at the end of
/// text or at a '-'; pos moves behind it. False when there is none.
constexpr bool readNumber(std::string_view text, std::size_t& pos, unsigned int& value)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
        value = value * 10 + static_cast<unsigned int>(text[pos++] - '0');
    const std::size_t digits = pos - start;
    return digits > 0 && digits <= 5 && !(digits > 1 && text[start] == '0');
}

constexpr Identifier parseIdentifier(std::string_view text)
{
    Identifier id;
    std::size_t pos = 0;
    if (text.substr(0, 5) == "DPST-")
    {
        id.subtype = true;
        pos = 5;
    }
    else if (text.substr(0, 4) == "DPT-")
        pos = 4;
    else
        return id;
    if (!readNumber(text, pos, id.main))
        return id;
    if (id.subtype && (pos >= text.size() || text[pos++] != '-' || !readNumber(text, pos, id.sub)))
        return id;
    id.valid = pos == text.size();
    return id;
}

constexpr bool isOrdered()
{
    Identifier previous;
    for (const DatapointTypeRow& row : DatapointTypeTable::Rows)
    {
        const Identifier id = parseIdentifier(row.id);
        if (!id.valid)
            return false;
        if (!id.subtype && previous.valid && id.main <= previous.main)
            return false;
        if (id.subtype && (!previous.valid || id.main != previous.main || (previous.subtype && id.sub <= previous.sub)))
            return false;
        previous = id;
    }
    return true;
}

static_assert(isOrdered(), "datapoint types must be well formed and in ascending main and subnumber");

} // namespace

CodeSpan<DatapointTypeRow> DatapointTypeTable::rows()
{
    return Rows;
}

const DatapointTypeRow* DatapointTypeTable::find(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(Rows))
        return nullptr;
    return &Rows[index];
}

} // namespace knx
} // namespace tarvo
