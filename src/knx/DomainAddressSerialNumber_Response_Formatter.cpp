/*
 * Puts the serial number ahead of the domain address; reading and writing follow the order of
 * these calls.
 */
#include "knx/DomainAddressSerialNumber_Response_Formatter.h"

namespace tarvo {
namespace knx {

DomainAddressSerialNumber_Response_Formatter::DomainAddressSerialNumber_Response_Formatter()
{
    addFormatter(&serialNumber_);
    addFormatter(&domainAddress_);
}

DomainAddressSerialNumber_Response_Formatter::~DomainAddressSerialNumber_Response_Formatter() = default;

} // namespace knx
} // namespace tarvo
