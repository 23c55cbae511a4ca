#pragma once

#include "tarvo_export.h"
#include <string>

namespace tarvo::frame::vexo {

/// Texts of the filter of a Vexo datapoint-value request.
class TARVO_EXPORT VexoDatapointFilter
{
public:
    VexoDatapointFilter() = delete;

    /// "GetAll", "GetValid", "GetUpdated", "Unknown" for any other filter.
    static std::string getDescription(unsigned char filter);
};

} // namespace tarvo::frame::vexo
