/*
 * Packs a three-part version into one word and converts it from and to text.
 */
#include "knx/PropertyDataTypeVersion.h"

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>
#include <fmt/format.h>

namespace tarvo {
namespace knx {

unsigned int PropertyDataTypeVersion::build(unsigned int magic, unsigned int version, unsigned int revision)
{
    // For 1.2.3 this is 2048 + 128 + 3 = 2179. A version of 33 wraps to 1, as only five bits are
    // kept.
    return (magic << 11) | ((version << 6) & 0x7C0u) | (revision & 0x3Fu);
}

std::string PropertyDataTypeVersion::format(unsigned short value)
{
    return fmt::format("{}.{}.{}", value >> 11, (value >> 6) & 0x1Fu, value & 0x3Fu);
}

unsigned int PropertyDataTypeVersion::parse(const std::string& text)
{
    // Empty parts are kept, so "1..2" passes the count check and then fails in the number parser.
    const Poco::StringTokenizer parts(text, ".", Poco::StringTokenizer::TOK_TRIM);
    if (parts.count() != 3)
        throw Poco::Exception("Invalid version format: Expected format x.y.z", 0);
    return build(Poco::NumberParser::parseUnsigned(parts[0]), Poco::NumberParser::parseUnsigned(parts[1]),
                 Poco::NumberParser::parseUnsigned(parts[2]));
}

} // namespace knx
} // namespace tarvo
