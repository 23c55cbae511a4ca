#pragma once

#include "knx/BlockFormatter.h"
#include "knx/IpAddress.h"

namespace tarvo {
namespace knx {

/// An IPv4 address field (4 bytes).
class IpAddressFormatter : public BlockFormatter<IpAddress>
{
public:
    using BlockFormatter::BlockFormatter;
};

} // namespace knx
} // namespace tarvo
