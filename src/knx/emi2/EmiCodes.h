#pragma once

namespace tarvo {
namespace knx {
namespace emi2 {

/// The message codes of the EMI2 interface form (they have no names of their own).
class EmiCodes
{
public:
    EmiCodes() = delete;

    static bool isValid(unsigned int code);
    /// Throws Poco::InvalidArgumentException "Invalid EMI2 code" unless isValid(code).
    static void validate(unsigned int code);
};

} // namespace emi2
} // namespace knx
} // namespace tarvo
