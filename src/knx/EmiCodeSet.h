#pragma once

namespace tarvo {
namespace knx {

/// The external message interface forms whose message codes are a plain set without names.
enum class EmiForm
{
    Emi1,
    Emi2,
};

/// Validity of the message codes of one EMI form; reached as emi1::EmiCodes and emi2::EmiCodes.
template <EmiForm Form>
class EmiCodeSet
{
public:
    EmiCodeSet() = delete;

    static bool isValid(unsigned int code);
    /// Throws Poco::InvalidArgumentException "Invalid EMI1 code" / "Invalid EMI2 code".
    static void validate(unsigned int code);
};

extern template class EmiCodeSet<EmiForm::Emi1>;
extern template class EmiCodeSet<EmiForm::Emi2>;

} // namespace knx
} // namespace tarvo
