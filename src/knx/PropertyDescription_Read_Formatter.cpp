/*
 * Adds the property index behind the object index and property id that the base constructor has
 * already registered.
 */
#include "knx/PropertyDescription_Read_Formatter.h"

namespace tarvo {
namespace knx {

PropertyDescription_Read_Formatter::PropertyDescription_Read_Formatter()
{
    addFormatter(&propertyIndex_);
}

PropertyDescription_Read_Formatter::~PropertyDescription_Read_Formatter() = default;

} // namespace knx
} // namespace tarvo
