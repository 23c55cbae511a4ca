#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts and KNX datapoint-type main numbers of the datapoint type of a Vexo datapoint
/// description.
class TARVO_EXPORT VexoDatapointType
{
public:
    VexoDatapointType() = delete;

    /// "<disabled>", "DPT 01 - Binary" to "DPT 251 - 6-Octet RGBW Value", "DPT Unknown" for 255,
    /// "<unknown>" for any other code.
    static std::string getDescription(unsigned int code);
    /// The KNX main number (601 for code 6), 0xFFFFFFFF for 255 and for any code outside the table.
    static unsigned int getKnxDpt(unsigned int code);
};

} // namespace tarvo::frame::vexo
