#pragma once

#include "knx/RfDomainAddressFormatter.h"

namespace tarvo {
namespace knx {

/// Domain address write: the 6-byte RF domain address.
class DomainAddress_Write_Formatter : public RfDomainAddressFormatter
{
public:
    void setDomainAddress(const SixByteArray& address) { set(address); }
    SixByteArray getDomainAddress() const { return get(); }
};

} // namespace knx
} // namespace tarvo
