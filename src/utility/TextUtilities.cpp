/*
 * Stateless helpers that parse numbers and hexadecimal text, convert between Latin-1 and UTF-8,
 * and test or split strings. The number parsers let the standard library's exceptions through,
 * while the hexadecimal reader turns unreadable input into zeros.
 */
#include "utility/TextUtilities.h"

#include <Poco/Latin1Encoding.h>
#include <Poco/TextConverter.h>
#include <Poco/UTF8Encoding.h>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdlib>

namespace tarvo::utility {

namespace {

/// The text in another encoding; what the target cannot hold becomes a question mark.
std::string convertText(const std::string& text, const Poco::TextEncoding& from, const Poco::TextEncoding& to)
{
    Poco::TextConverter converter(from, to, '?');
    std::string result;
    converter.convert(text, result);
    return result;
}

} // namespace

unsigned long parseUInt(const std::string& text)
{
    // Base 0 turns on prefix detection: "0x1F" gives 31, "010" gives 8 and "10" gives 10.
    return std::stoul(text, nullptr, 0);
}

unsigned long long parseUInt64(const std::string& text)
{
    return std::stoull(text, nullptr, 0);
}

std::string latin1ToUtf8(const std::string& latin1)
{
    return convertText(latin1, Poco::Latin1Encoding(), Poco::UTF8Encoding());
}

std::string utf8ToLatin1(const std::string& utf8)
{
    return convertText(utf8, Poco::UTF8Encoding(), Poco::Latin1Encoding());
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test has to come first, since the unsigned subtraction would wrap for a suffix
    // longer than the text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool beginsWith(const std::string& text, const std::string& prefix)
{
    // compare clips the range to the text's length, so a shorter text is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<uint8_t> hex2bytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t pos = 0; pos < text.size(); pos += 2)
    {
        const std::string chunk = text.substr(pos, 2);
        // strtol stops at the first character that is no digit: "A1F" gives 0xA1 and 0x0F, and
        // "1g" gives 0x01.
        bytes.push_back(static_cast<uint8_t>(std::strtol(chunk.c_str(), nullptr, 16) & 0xFF));
    }
    return bytes;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> parts;
    // "a,,b" split at "," gives "a", "" and "b"; an empty text gives one empty part.
    boost::split(parts, text, boost::is_any_of(delimiters), boost::token_compress_off);
    return parts;
}

} // namespace tarvo::utility
