#pragma once

#include <string>

namespace tarvo::access {

/// Interface protocol codes: single bits, so that a set of protocols is a bit mask.
class Protocol
{
public:
    enum Code : unsigned int
    {
        EMI1 = 1,
        EMI2 = 2,
        cEMI = 4,
        None = 16
    };

    Protocol() = delete;

    /// "EMI 1", "EMI 2", "cEMI", "None", or "Unknown" for any other code.
    static std::string getDescription(unsigned int code);
};

} // namespace tarvo::access
