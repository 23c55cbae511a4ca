#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Reads KNX address texts: area.line.device, main/middle/sub, main/sub or one hexadecimal
/// number. parseHex also accepts group texts (a text without "/" is read as hexadecimal).
class AddressParser
{
public:
    AddressParser() = delete;

    static unsigned int parseIndividual(const std::string& text);
    static unsigned int parseGroup(const std::string& text);
    static unsigned int parseHex(const std::string& text);
};

} // namespace knx
} // namespace tarvo
