/*
 * Turns kernel error codes into texts and into the exception that a sender sees. Codes and texts
 * both come from the header's error list, so a new row there needs no change here.
 */
#include "kernel/core/KernelErrorCodes.h"

#include <Poco/Exception.h>
#include <fmt/format.h>

#include <iterator>

namespace tarvo::kernel {

namespace {

struct ErrorText
{
    unsigned int code;
    const char* text;
};

#define TARVO_KERNEL_ERROR_TEXT(NAME, CODE, TEXT) {KernelErrorCodes::NAME, TEXT},
constexpr ErrorText kErrorTexts[] = {TARVO_KERNEL_ERRORS(TARVO_KERNEL_ERROR_TEXT)};
#undef TARVO_KERNEL_ERROR_TEXT

} // namespace

// A known code's own text wins over the given one: 0x3000 with "The protocol stack stopped" gives
// "Protocol Error".
std::string KernelErrorCodes::getErrorMessage(unsigned int code, const std::string& defaultText)
{
    for (const auto& entry : kErrorTexts)
    {
        if (entry.code == code)
            return entry.text;
    }
    return defaultText.empty() ? std::string("Unknown Kernel Error") : defaultText;
}

std::string KernelErrorCodes::getErrorMessage(unsigned int code)
{
    return getErrorMessage(code, std::string());
}

// The code travels in the exception, so callers can test it without parsing the text.
void KernelErrorCodes::raiseError(unsigned int code, const std::string& message, const std::string& layerName)
{
    throw Poco::Exception(fmt::format("Layer: {} Error: {}", layerName, getErrorMessage(code, message)),
                          static_cast<int>(code));
}

void KernelErrorCodes::raiseError(unsigned int code, const std::string& layerName)
{
    raiseError(code, std::string(), layerName);
}

} // namespace tarvo::kernel
