#pragma once

#include "knx/TupleFormatter.h"

namespace tarvo {
namespace knx {

/// Element count (4 bits) and start index (12 bits) of a property value access.
class PropertyValue_Read_Tuple_Formatter : public TupleFormatter<4, 12, 0, 0, 0, 0, 0, 0, 0, 0>
{
public:
    enum Element { NumberOfElements, StartIndex };
};

} // namespace knx
} // namespace tarvo
