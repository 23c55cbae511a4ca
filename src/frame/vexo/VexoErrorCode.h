#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts of the error codes that negative Vexo responses carry.
class TARVO_EXPORT VexoErrorCode
{
public:
    VexoErrorCode() = delete;

    /// "No Error" to "Application not running", "<unknown>" for any other code.
    static std::string getDescription(unsigned int code);
};

} // namespace tarvo::frame::vexo
