#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Names and element sizes of KNX property data types (PDT).
class KnxPropertyDataType
{
public:
    KnxPropertyDataType() = delete;

    static std::string getDescription(unsigned int type, const std::string& defaultText);
    static std::string getShortDescription(unsigned int type, const std::string& defaultText);
    /// Octets of one element; -1 for variable-length and unnamed types.
    static int getSize(unsigned int type);
};

} // namespace knx
} // namespace tarvo
