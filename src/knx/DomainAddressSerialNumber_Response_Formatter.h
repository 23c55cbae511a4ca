#pragma once

#include "knx/Formatter.h"
#include "knx/RfDomainAddressFormatter.h"
#include "knx/SerialNumberFormatter.h"

namespace tarvo {
namespace knx {

/// Domain address serial number response (and write): serial number, RF domain address.
class DomainAddressSerialNumber_Response_Formatter : public Formatter
{
public:
    DomainAddressSerialNumber_Response_Formatter();
    ~DomainAddressSerialNumber_Response_Formatter() override;

    void setSerialNumber(const SixByteArray& serial) { serialNumber_.set(serial); }
    SixByteArray getSerialNumber() const { return serialNumber_.get(); }
    void setDomainAddress(const SixByteArray& address) { domainAddress_.set(address); }
    SixByteArray getDomainAddress() const { return domainAddress_.get(); }

private:
    SerialNumberFormatter serialNumber_;
    RfDomainAddressFormatter domainAddress_;
};

} // namespace knx
} // namespace tarvo
