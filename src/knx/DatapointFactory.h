#pragma once

#include "knx/Datapoint.h"
#include "tarvo_export.h"

#include <string>

namespace tarvo {
namespace knx {

/// Builds the datapoint of one type of the datapoint-type table (see DatapointTypes): a new,
/// independent record of the type's five texts with an all-zero value of the type's size.
class TARVO_EXPORT DatapointFactory
{
public:
    DatapointFactory() = delete;

    /// The type at index (0 to DatapointTypes::Count - 1); any other index throws
    /// Poco::Exception "Unsupported Datapoint Type".
    static Datapoint create(int index);

    /// The type with the identifier id; an identifier that is not in the table gives "DPT-1".
    static Datapoint create(const std::string& id);
};

} // namespace knx
} // namespace tarvo
