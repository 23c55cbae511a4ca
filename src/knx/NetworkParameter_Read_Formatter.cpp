/*
 * Registers the two fixed-size fields first and the variable-length test info last, as no length
 * field precedes it.
 */
#include "knx/NetworkParameter_Read_Formatter.h"

namespace tarvo {
namespace knx {

NetworkParameter_Read_Formatter::NetworkParameter_Read_Formatter()
{
    addFormatter(&objectType_);
    addFormatter(&propertyId_);
    addFormatter(&testInfo_);
}

NetworkParameter_Read_Formatter::~NetworkParameter_Read_Formatter() = default;

} // namespace knx
} // namespace tarvo
