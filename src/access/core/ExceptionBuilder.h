#pragma once

#include "knx/CodeDescriptions.h"

#include <cstdint>
#include <string>

namespace tarvo::access {

/// Turns the status byte of a KNXnet/IP response and the return code of a KNX management
/// response into the matching class of the access exception family and throws it.
class ExceptionBuilder
{
public:
    ExceptionBuilder() = delete;

    /// Returns for 0 (no error); throws the class of a known status, otherwise a
    /// KnxNetIpException whose code is the status value.
    static void throwKnxNetIpException(std::uint8_t status);

    /// Returns for 0 (success); throws the class of 0xF1 to 0xFE, otherwise a
    /// NegativeResponseException; the text becomes the exception's message.
    static void throwNegativeResponseException(knx::ReturnCode code, const std::string& text);
};

} // namespace tarvo::access
