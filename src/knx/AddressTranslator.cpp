/*
 * Converts KNX addresses between numbers and text in one of two modes, individual or group, fixed
 * at construction. A text is split at the mode's separator, and the number of parts picks the
 * notation: one is hexadecimal, three are decimal levels, and two are accepted for groups only. In
 * the other direction the caller names the format, and the decimal formats refuse the wrong mode.
 * Failures are thrown as Poco exceptions, which the two try methods turn into false.
 */
#include "knx/AddressTranslator.h"

#include "knx/AddressUtility.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace tarvo {
namespace knx {

namespace {

// Being noreturn, it can end a switch branch of a function that must return a value.
[[noreturn]] void fail(const char* text)
{
    throw Poco::Exception(text, 0);
}

unsigned int parseHexAddress(const std::string& text)
{
    const unsigned int value = Poco::NumberParser::parseHex(text);
    // The parser accepts more than 16 bits, so "10000" gets through it and is refused here.
    if (value > 0xFFFFu)
        fail("Invalid Address Bytes");
    return value;
}

// Parses every part as a decimal number first, then checks each against its maximum,
// so a part that is not a number fails in the parser even when another is out of range.
template <std::size_t N>
std::array<unsigned int, N> parseDecimalParts(const std::string* parts, const std::array<unsigned int, N>& maxima)
{
    std::array<unsigned int, N> values{};
    for (std::size_t i = 0; i < N; ++i)
        values[i] = Poco::NumberParser::parseUnsigned(parts[i]);
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] > maxima[i])
            fail("Invalid Address Bytes");
    return values;
}

constexpr std::size_t MaxParts = 3;

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The parts of an address text: every separator ends one (empty parts are kept, and a text
// that ends with a separator has an empty last part), each trimmed of white space; an empty
// text has none. Only the first MaxParts are stored; the count goes on, since more parts than
// that are never an address.
std::size_t splitParts(const std::string& text, char separator, std::array<std::string, MaxParts>& parts)
{
    // A count of 0 matches no notation, so an empty text ends in "Format not recognised".
    if (text.empty())
        return 0;
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;)
    {
        // Without a further separator find() returns npos, which min() turns into the text's end,
        // the condition that stops the loop. "1/2/" gives "1", "2" and an empty part.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (count < MaxParts)
        {
            std::size_t first = start;
            std::size_t last = end;
            while (first < last && isSpace(text[first]))
                ++first;
            while (last > first && isSpace(text[last - 1]))
                --last;
            parts[count].assign(text, first, last - first);
        }
        ++count;
        if (end == text.size())
            return count;
        start = end + 1;
    }
}

} // namespace

AddressTranslator::AddressTranslator(bool isGroupAddress) : isGroupAddress_(isGroupAddress) {}

void AddressTranslator::requireMode(bool group) const
{
    if (isGroupAddress_ != group)
        fail("Unsupported format");
}

std::string AddressTranslator::getStr(unsigned int address, int format, bool padded) const
{
    switch (format)
    {
    case HexFormat:
        // Four digits are the minimum width: 0xA05 gives "0A05".
        return fmt::format("{:04X}", address);
    case TwoLevelFormat:
        return formatDec2LGroup(address);
    case ThreeLevelFormat:
        return isGroupAddress_ ? formatDec3LGroup(address) : formatDec3LIndividual(address, padded);
    default:
        fail("Unsupported display format");
    }
}

bool AddressTranslator::tryGetStr(unsigned int address, int format, std::string& text) const
{
    try
    {
        // Assigned only once getStr() has returned, so the caller's text is unchanged on failure.
        text = getStr(address, format, false);
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

std::string AddressTranslator::formatDec3LIndividual(unsigned int address, bool padded) const
{
    requireMode(false);
    const unsigned int area = AddressUtility::getArea(address);
    const unsigned int line = AddressUtility::getLine(address);
    const unsigned int device = AddressUtility::getDevice(address);
    // For 0x1105 this gives "01.01.005" padded and " 1. 1.  5" otherwise.
    return padded ? fmt::format("{:02}.{:02}.{:03}", area, line, device)
                  : fmt::format("{:2}.{:2}.{:3}", area, line, device);
}

std::string AddressTranslator::formatDec2LGroup(unsigned int address) const
{
    requireMode(true);
    // The lower 11 bits are the second level: 0x0A05 is 2565, which gives "1/517".
    return fmt::format("{}/{}", (address & 0xFFFFu) / 2048, address & 0x7FFu);
}

std::string AddressTranslator::formatDec3LGroup(unsigned int address) const
{
    requireMode(true);
    return fmt::format("{}/{}/{}", AddressUtility::getMainGroup(address), AddressUtility::getMiddleGroup(address),
                       AddressUtility::getSubGroup(address));
}

unsigned int AddressTranslator::getInt(const std::string& text) const
{
    std::array<std::string, MaxParts> parts;
    // The other mode's separator is not recognised: "1.1.5" in group mode stays one part, which
    // the hexadecimal parser then rejects.
    const std::size_t count = splitParts(text, isGroupAddress_ ? '/' : '.', parts);
    return isGroupAddress_ ? intGroup(parts.data(), count) : intIndividual(parts.data(), count);
}

bool AddressTranslator::tryGetInt(const std::string& text, unsigned int& address) const
{
    try
    {
        address = getInt(text);
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

// Takes parts that are already split and ignores the translator's mode, as getIntGroup() does.
unsigned int AddressTranslator::getIntIndividual(const std::vector<std::string>& parts) const
{
    return intIndividual(parts.data(), parts.size());
}

unsigned int AddressTranslator::getIntGroup(const std::vector<std::string>& parts) const
{
    return intGroup(parts.data(), parts.size());
}

unsigned int AddressTranslator::intIndividual(const std::string* parts, std::size_t count) const
{
    switch (count)
    {
    case 1:
        // A lone part is hexadecimal even if it looks decimal: "10" is address 16.
        return parseHexAddress(parts[0]);
    case 3:
    {
        const auto v = parseDecimalParts<3>(parts, {15, 15, 255});
        return AddressUtility::getIndividualAddress(v[0], v[1], v[2]);
    }
    default:
        fail("Format not recognised");
    }
}

unsigned int AddressTranslator::intGroup(const std::string* parts, std::size_t count) const
{
    switch (count)
    {
    case 1:
        return parseHexAddress(parts[0]);
    case 2:
    {
        const auto v = parseDecimalParts<2>(parts, {31, 2047});
        // Reverses formatDec2LGroup(): "1/517" gives 1 * 2048 + 517 = 2565. The maxima keep the
        // sum within 16 bits, since 31 * 2048 + 2047 is 65535.
        return v[0] * 2048 + v[1];
    }
    case 3:
    {
        // Splits the 11 lower bits of the two-level form into 3 and 8, so "1/2/5" is the same
        // address as "1/517".
        const auto v = parseDecimalParts<3>(parts, {31, 7, 255});
        return AddressUtility::getGroupAddress(v[0], v[1], v[2]);
    }
    default:
        fail("Format not recognised");
    }
}

} // namespace knx
} // namespace tarvo
