#pragma once

#include "knx/AbstractFormatter.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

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

/// The parts one after another.
inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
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

/// Runs f and expects a Poco::Exception of type E whose message is `message`.
template <typename E = Poco::Exception, typename F>
void expectPocoFailure(F&& f, const std::string& message)
{
    try
    {
        f();
        ADD_FAILURE() << "expected failure \"" << message << "\"";
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message(), message);
    }
}

} // namespace test
} // namespace tarvo
