#pragma once

namespace tarvo {
namespace knx {
namespace emi1 {

/// The message codes of the EMI1 interface form (they have no names of their own).
class EmiCodes
{
public:
    EmiCodes() = delete;

    static bool isValid(unsigned int code);
    /// Throws Poco::InvalidArgumentException "Invalid EMI1 code" unless isValid(code).
    static void validate(unsigned int code);
};

} // namespace emi1
} // namespace knx
} // namespace tarvo
