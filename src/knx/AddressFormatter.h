#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Texts of KNX addresses: individual " 1. 1.  5", group "1/2/5", hexadecimal "0A05".
class AddressFormatter
{
public:
    AddressFormatter() = delete;

    static std::string formatIndividual(unsigned int address);
    /// "1.1.5": the individual address without blanks.
    static std::string formatIndividualUnpadded(unsigned int address);
    static std::string formatGroup(unsigned int address);
    static std::string formatHex(unsigned int address);
};

} // namespace knx
} // namespace tarvo
