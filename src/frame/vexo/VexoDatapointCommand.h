#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts of the command of a Vexo set-datapoint-value item.
class TARVO_EXPORT VexoDatapointCommand
{
public:
    VexoDatapointCommand() = delete;

    /// "NoCommand" to "ClearTransmissionState", "Unknown" for any other command.
    static std::string getDescription(unsigned char command);
};

} // namespace tarvo::frame::vexo
