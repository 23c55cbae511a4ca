#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts of the value type of a Vexo datapoint description.
class TARVO_EXPORT VexoValueType
{
public:
    VexoValueType() = delete;

    /// "1 bit" to "14 bytes", "<unknown>" for any other type.
    static std::string getDescription(unsigned int type);
};

} // namespace tarvo::frame::vexo
