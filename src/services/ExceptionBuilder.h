#pragma once

#include "knx/CodeDescriptions.h"

namespace tarvo::services {

/// Turns the error answers of a device into the matching class of the services exception
/// family and throws it. Every exception is built from its code alone, so its display text is
/// its name text.
class ExceptionBuilder
{
public:
    ExceptionBuilder() = delete;

    /// Returns for 0 (success). 0xF1 to 0xFE throw the class of that return code (codes 8353 to
    /// 8366); every other code throws NegativeResponseException (8206). The caller decides
    /// which codes count as negative (knx::isNegativeReturnCode).
    static void throwNegativeResponseException(knx::ReturnCode code);

    /// Returns for 0. 1 throws NegativeResponseAccessDeniedException (8364), 2
    /// NegativeResponseUnsupportedEraseCodeException (8448), 3
    /// NegativeResponseInvalidChannelException (8449), anything else NegativeResponseException.
    static void throwNegativeResponseException(knx::RestartType1_ErrorCode code);
};

} // namespace tarvo::services
