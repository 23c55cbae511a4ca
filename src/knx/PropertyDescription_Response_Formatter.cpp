/*
 * Gives the packed description fields of the response typed setters and getters. Every accessor
 * passes through to the tuple, which holds the values, and names its field by an enumerator whose
 * position matches the bit width in the tuple's template arguments.
 */
#include "knx/PropertyDescription_Response_Formatter.h"

namespace tarvo {
namespace knx {

using Tuple = PropertyDescription_Response_Tuple_Formatter;

PropertyDescription_Response_Formatter::PropertyDescription_Response_Formatter()
{
    // The base constructors have registered their three bytes by now, so the description lands
    // behind them.
    addFormatter(&tuple_);
}

PropertyDescription_Response_Formatter::~PropertyDescription_Response_Formatter() = default;

void PropertyDescription_Response_Formatter::setWriteEnabled(bool enabled)
{
    tuple_.setValue(Tuple::WriteEnabled, enabled ? 1 : 0);
}

bool PropertyDescription_Response_Formatter::getWriteEnabled() const
{
    // The field is one bit wide, so the comparison with zero turns it into a bool without loss.
    return tuple_.getValue(Tuple::WriteEnabled) != 0;
}

void PropertyDescription_Response_Formatter::setType(std::uint8_t type)
{
    tuple_.setValue(Tuple::Type, type);
}

std::uint8_t PropertyDescription_Response_Formatter::getType() const
{
    // The cast loses nothing, because the type field has six bits.
    return static_cast<std::uint8_t>(tuple_.getValue(Tuple::Type));
}

void PropertyDescription_Response_Formatter::setMaxNumberOfElements(std::uint16_t count)
{
    tuple_.setValue(Tuple::MaxNumberOfElements, count);
}

std::uint16_t PropertyDescription_Response_Formatter::getMaxNumberOfElements() const
{
    // Twelve bits need the wider return type; eight would cut off counts above 255.
    return static_cast<std::uint16_t>(tuple_.getValue(Tuple::MaxNumberOfElements));
}

void PropertyDescription_Response_Formatter::setReadLevel(std::uint8_t level)
{
    tuple_.setValue(Tuple::ReadLevel, level);
}

std::uint8_t PropertyDescription_Response_Formatter::getReadLevel() const
{
    return static_cast<std::uint8_t>(tuple_.getValue(Tuple::ReadLevel));
}

void PropertyDescription_Response_Formatter::setWriteLevel(std::uint8_t level)
{
    tuple_.setValue(Tuple::WriteLevel, level);
}

std::uint8_t PropertyDescription_Response_Formatter::getWriteLevel() const
{
    return static_cast<std::uint8_t>(tuple_.getValue(Tuple::WriteLevel));
}

} // namespace knx
} // namespace tarvo
