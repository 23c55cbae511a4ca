#pragma once

#include "knx/TupleFormatter.h"

namespace tarvo {
namespace knx {

/// The description part of a property description response: write-enable bit, data type,
/// maximum number of elements and the read and write access levels.
class PropertyDescription_Response_Tuple_Formatter : public TupleFormatter<1, 1, 6, 4, 12, 4, 4, 0, 0, 0>
{
public:
    enum Element { WriteEnabled, Reserved1, Type, Reserved2, MaxNumberOfElements, ReadLevel, WriteLevel };
};

} // namespace knx
} // namespace tarvo
