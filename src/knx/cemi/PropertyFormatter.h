#pragma once

#include "knx/TupleFormatter.h"

namespace tarvo {
namespace knx {
namespace cemi {

/// The six-octet header of a cEMI property message: interface object type (16 bits), object
/// instance (8), property id (8), number of elements (4), start index (12).
class PropertyFormatter : public TupleFormatter<16, 8, 8, 4, 12, 0, 0, 0, 0, 0>
{
public:
    enum Field : std::size_t
    {
        ObjectType = 0,
        ObjectInstance = 1,
        PropertyId = 2,
        NumberOfElements = 3,
        StartIndex = 4
    };
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
