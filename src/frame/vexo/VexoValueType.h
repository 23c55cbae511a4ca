#pragma once

#include <string>

namespace tarvo::frame::vexo {

/// Texts of the value type of a Vexo datapoint description.
class VexoValueType
{
public:
    VexoValueType() = delete;

    /// "1 bit" to "14 bytes", "<unknown>" for any other type.
    static std::string getDescription(unsigned int type);
};

} // namespace tarvo::frame::vexo
