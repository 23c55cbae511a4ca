#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/RfDomainAddressFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Domain address selective read: type, start and end of the domain address range, reserved byte.
class DomainAddressSelective_Read_Formatter : public Formatter
{
public:
    DomainAddressSelective_Read_Formatter();
    ~DomainAddressSelective_Read_Formatter() override;

    void setType(std::uint8_t type) { type_.set(type); }
    std::uint8_t getType() const { return type_.get(); }
    void setStartDomainAddress(const SixByteArray& address) { start_.set(address); }
    SixByteArray getStartDomainAddress() const { return start_.get(); }
    void setEndDomainAddress(const SixByteArray& address) { end_.set(address); }
    SixByteArray getEndDomainAddress() const { return end_.get(); }

private:
    ByteFormatter type_;
    RfDomainAddressFormatter start_;
    RfDomainAddressFormatter end_;
    ByteFormatter reserved_;
};

} // namespace knx
} // namespace tarvo
