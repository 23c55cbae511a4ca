#pragma once

#include "knx/BlockFormatter.h"
#include "knx/SixByteArray.h"

namespace tarvo {
namespace knx {

/// An RF domain address field (6 bytes).
class RfDomainAddressFormatter : public BlockFormatter<SixByteArray>
{
public:
    using BlockFormatter::BlockFormatter;

    void setRfDomainAddress(const SixByteArray& value) { set(value); }
    SixByteArray getRfDomainAddress() const { return get(); }
};

} // namespace knx
} // namespace tarvo
