#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::test {

/// Keys as fixtures and sample hosts take them from text: hexadecimal digits (either case),
/// exactly two per octet (8 for an authorisation key, 32 for an FDSK or OEM key), nothing else.
/// Any other text is refused with Poco::DataFormatException, whose message never repeats the
/// text.
class KeyText
{
public:
    KeyText() = delete;

    static std::uint32_t authorisationKey(const std::string& text);
    static std::vector<std::uint8_t> octets(const std::string& text, std::size_t count);
};

} // namespace tarvo::test
