#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts of the state octet of a Vexo datapoint value: transmission status in bits 1-0,
/// data request in bit 2, updated in bit 3, valid in bit 4; bits 5-7 are ignored.
class TARVO_EXPORT VexoDatapointState
{
public:
    VexoDatapointState() = delete;

    /// "Idle/Ok", "Idle/Error", "InProgress", "Request", "<invalid>" for any other status.
    static std::string getTransmissionStatusDescription(unsigned char status);
    /// "Transmission=<status> DataRequest= <...> Update= <...> Valid= <...>".
    static std::string getDescription(unsigned char state);
};

} // namespace tarvo::frame::vexo
