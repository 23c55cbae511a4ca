/*
 * Turns hexadecimal text into octets, and four such octets into one 32-bit number. The length is
 * checked before any digit is read, and both refusals share one message built from the expected
 * count alone.
 */
#include "support/KeyText.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

namespace tarvo::test {

namespace {

int digitOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::vector<std::uint8_t> KeyText::octets(const std::string& text, std::size_t count)
{
    const auto refuse = [count] {
        return Poco::DataFormatException(fmt::format("A key of {} octets is {} hexadecimal digits", count, 2 * count));
    };
    // Also keeps text[i + 1] in range, since the length is now even.
    if (text.size() != 2 * count)
        throw refuse();
    std::vector<std::uint8_t> key;
    key.reserve(count);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const int high = digitOf(text[i]);
        const int low = digitOf(text[i + 1]);
        if (high < 0 || low < 0)
            throw refuse();
        // "A5" gives 10 and 5, so 10 * 16 + 5 = 0xA5.
        key.push_back(static_cast<std::uint8_t>((high << 4) | low));
    }
    return key;
}

std::uint32_t KeyText::authorisationKey(const std::string& text)
{
    const std::vector<std::uint8_t> key = octets(text, 4);
    // First octet highest: "01020304" becomes 0x01020304. Widening before the shift keeps a first
    // octet of 0x80 or more out of int's sign bit.
    return (static_cast<std::uint32_t>(key[0]) << 24) | (static_cast<std::uint32_t>(key[1]) << 16) |
           (static_cast<std::uint32_t>(key[2]) << 8) | key[3];
}

} // namespace tarvo::test
