/*
 * Converts an EMI1 telegram through a buffer of its own and copies it to the caller once it is
 * known to fit.
 */
#include "VanticUtils.h"

#include "VanticAccess.h"
#include "VanticBoundary.h"
#include "access/core/AccessPortException.h"
#include "knx/TelegramConverter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {

// The logger is looked up on the first call and the reference kept; C++ makes that first call
// thread-safe.
Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.utils");
    return instance;
}

} // namespace

void VanticUtils::emi1ToCemi(const std::uint8_t* emi1, std::uint32_t length, std::uint8_t* cemi,
                             std::uint32_t* cemiLength)
{
    checkTelegramPointer(emi1, length);
    VanticBoundary::checkPointer(cemi, "cemi");
    VanticBoundary::checkPointer(cemiLength, "cemi_length");
    const std::uint32_t capacity = *cemiLength;
    // The capacity stands in for the telegram length, so a capacity of 0 is rejected.
    checkTelegramPointer(cemi, capacity);

    // The input is copied as well, so emi1 and cemi may overlap.
    std::vector<std::uint8_t> converted;
    tarvo::knx::TelegramConverter::convertEmi1ToEmiC(std::vector<std::uint8_t>(emi1, emi1 + length), converted,
                                                     tarvo::knx::TelegramConverter::LinkLayer);
    // A result of exactly the capacity fits: 12 octets pass with 12, not with 11.
    if (converted.size() > capacity)
    {
        poco_error(logger(), fmt::format("Convert Telegram Buffer Overflow :: Data Length: {} Buffer Length: {}",
                                         converted.size(), capacity));
        throw tarvo::access::AccessPortException("Convert Telegram Buffer Overflow");
    }
    std::copy(converted.begin(), converted.end(), cemi);
    *cemiLength = static_cast<std::uint32_t>(converted.size());
}
