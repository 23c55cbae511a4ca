/*
 * Registers the fields in the order in which they are read and written, so these calls fix the
 * byte layout.
 */
#include "knx/DomainAddressSelective_Read_Formatter.h"

namespace tarvo {
namespace knx {

DomainAddressSelective_Read_Formatter::DomainAddressSelective_Read_Formatter()
{
    addFormatter(&type_);
    addFormatter(&start_);
    addFormatter(&end_);
    addFormatter(&reserved_);
}

DomainAddressSelective_Read_Formatter::~DomainAddressSelective_Read_Formatter() = default;

} // namespace knx
} // namespace tarvo
