#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::frame::vexo {

/// One bit of an octet as text: the label, then one text when the bit is set, another when clear.
struct BitText
{
    std::uint8_t mask;
    const char* label;
    const char* set;
    const char* clear;
};

/// Appends the texts of every bit of the table, in table order.
template <std::size_t N>
void appendBitTexts(std::string& text, std::uint8_t octet, const BitText (&bits)[N])
{
    for (const BitText& bit : bits)
    {
        text += bit.label;
        text += (octet & bit.mask) != 0 ? bit.set : bit.clear;
    }
}

} // namespace tarvo::frame::vexo
