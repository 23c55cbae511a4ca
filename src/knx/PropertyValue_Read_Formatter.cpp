/*
 * Extends the object property formatter with an element count and a start index, both kept in a
 * single tuple field. The accessors reach into that tuple by element.
 */
#include "knx/PropertyValue_Read_Formatter.h"

namespace tarvo {
namespace knx {

using Tuple = PropertyValue_Read_Tuple_Formatter;

PropertyValue_Read_Formatter::PropertyValue_Read_Formatter()
{
    addFormatter(&tuple_);
}

PropertyValue_Read_Formatter::~PropertyValue_Read_Formatter() = default;

void PropertyValue_Read_Formatter::setNumberOfElements(std::uint8_t count)
{
    // The enumerators serve as positions in the tuple's width list 4, 12: NumberOfElements is 0,
    // StartIndex is 1, so their order must match the widths.
    tuple_.setValue(Tuple::NumberOfElements, count);
}

std::uint8_t PropertyValue_Read_Formatter::getNumberOfElements() const
{
    return static_cast<std::uint8_t>(tuple_.getValue(Tuple::NumberOfElements));
}

void PropertyValue_Read_Formatter::setStartIndex(std::uint16_t index)
{
    tuple_.setValue(Tuple::StartIndex, index);
}

std::uint16_t PropertyValue_Read_Formatter::getStartIndex() const
{
    return static_cast<std::uint16_t>(tuple_.getValue(Tuple::StartIndex));
}

} // namespace knx
} // namespace tarvo
