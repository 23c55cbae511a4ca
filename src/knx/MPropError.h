#pragma once

#include <string>

namespace tarvo {
namespace knx {

/// Error codes of the cEMI local property services; codes above 10 read
/// "Unknown error (code)" and "Unknown (code)".
class MPropError
{
public:
    MPropError() = delete;

    static std::string getDescription(unsigned char code);
    static std::string getShortDescription(unsigned char code);
};

} // namespace knx
} // namespace tarvo
