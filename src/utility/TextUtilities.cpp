#include "utility/TextUtilities.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <cstdlib>

namespace tarvo::utility {

unsigned long parseUInt(const std::string& text)
{
    return std::stoul(text, nullptr, 0);
}

unsigned long long parseUInt64(const std::string& text)
{
    return std::stoull(text, nullptr, 0);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::vector<uint8_t> hex2bytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() + 1) / 2);
    for (std::size_t pos = 0; pos < text.size(); pos += 2)
    {
        const std::string chunk = text.substr(pos, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtol(chunk.c_str(), nullptr, 16) & 0xFF));
    }
    return bytes;
}

std::vector<std::string> split(const std::string& text, const std::string& delimiters)
{
    std::vector<std::string> parts;
    boost::split(parts, text, boost::is_any_of(delimiters), boost::token_compress_off);
    return parts;
}

} // namespace tarvo::utility
