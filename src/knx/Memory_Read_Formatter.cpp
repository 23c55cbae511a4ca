/*
 * The constructor registers the address word as the only field of this class.
 */
#include "knx/Memory_Read_Formatter.h"

namespace tarvo {
namespace knx {

Memory_Read_Formatter::Memory_Read_Formatter()
{
    addFormatter(&address_);
}

Memory_Read_Formatter::~Memory_Read_Formatter() = default;

} // namespace knx
} // namespace tarvo
