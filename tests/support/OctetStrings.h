#pragma once

#include "knx/AbstractFormatter.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Octet strings as the tests and the simulated devices write them; no test framework needed.

namespace tarvo {
namespace test {

using Bytes = std::vector<std::uint8_t>;

/// Bytes from hexadecimal text such as "11 00 BC"; blanks are ignored.
inline Bytes hex(const std::string& text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ')
            digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

/// The text's characters as octets, one each.
inline Bytes textOctets(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

/// The right octets behind the left ones.
inline Bytes concat(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

/// The bytes as upper-case hexadecimal text, blank-separated (readable test failures).
inline std::string hexText(const Bytes& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes)
    {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

/// Each byte string as hexText, in order.
inline std::vector<std::string> hexTexts(const std::vector<Bytes>& strings)
{
    std::vector<std::string> texts;
    for (const Bytes& bytes : strings)
        texts.push_back(hexText(bytes));
    return texts;
}

/// What a formatter writes into a fresh vector.
inline Bytes written(knx::AbstractFormatter& formatter)
{
    Bytes out;
    formatter.write(out);
    return out;
}

} // namespace test
} // namespace tarvo
