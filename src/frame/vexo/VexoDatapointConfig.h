#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// The configuration octet of a Vexo datapoint description as text: from bit 7 down the
/// letters U (update on response), T (transmit to bus), I (read on init), W (write from bus),
/// R (read from bus) and C (communication), - for a clear bit, then the transmit priority in
/// bits 1-0 (as knx::Priority names it). Not the bit order of ConfigFlags.
class TARVO_EXPORT VexoDatapointConfig
{
public:
    VexoDatapointConfig() = delete;

    /// "U T I W R C Low" for 0xFF, "- - - - - - System" for 0x00.
    static std::string getDescription(unsigned char flags);
};

} // namespace tarvo::frame::vexo
