#include "services/ExceptionBuilder.h"

#include "services/ServicesErrorCodes.h"
#include "services/ServicesException.h"

#include <cstdint>

namespace tarvo::services {

namespace {

using Raise = void (*)();

template <typename E>
[[noreturn]] void raise()
{
    throw E();
}

struct FamilyClass
{
    int code;
    Raise raise;
};

// Every class of the family by its code; the first class of a code is the one raised.
#define TARVO_SERVICES_RAISE_ROW(CLS, BASE, CODE, NAME) {CODE, &raise<CLS>},
constexpr FamilyClass kFamily[] = {TARVO_SERVICES_EXCEPTIONS(TARVO_SERVICES_RAISE_ROW)};
#undef TARVO_SERVICES_RAISE_ROW

[[noreturn]] void raiseClassOf(int code)
{
    for (const FamilyClass& entry : kFamily)
    {
        if (entry.code == code)
            entry.raise();
    }
    throw NegativeResponseException();
}

// The return codes with a class of their own; its code is 0x20A0 plus the low four bits.
constexpr std::uint8_t kFirstClassifiedReturnCode = 0xF1;
constexpr std::uint8_t kLastClassifiedReturnCode = 0xFE;

struct RestartError
{
    std::uint8_t code;
    int servicesCode;
};

constexpr RestartError kRestartErrors[] = {
    {1, 8364}, // access denied, as for the return code 0xFC
    {2, 8448}, // unsupported erase code
    {3, 8449}, // invalid channel number
};

} // namespace

void ExceptionBuilder::throwNegativeResponseException(knx::ReturnCode code)
{
    const auto value = static_cast<std::uint8_t>(code);
    if (value == 0)
        return;
    if (value >= kFirstClassifiedReturnCode && value <= kLastClassifiedReturnCode)
        raiseClassOf(0x20A0 + (value & 0x0F));
    raiseClassOf(ServicesErrorCodes::NegativeResponse);
}

void ExceptionBuilder::throwNegativeResponseException(knx::RestartType1_ErrorCode code)
{
    const auto value = static_cast<std::uint8_t>(code);
    if (value == 0)
        return;
    for (const RestartError& entry : kRestartErrors)
    {
        if (entry.code == value)
            raiseClassOf(entry.servicesCode);
    }
    raiseClassOf(ServicesErrorCodes::NegativeResponse);
}

} // namespace tarvo::services
