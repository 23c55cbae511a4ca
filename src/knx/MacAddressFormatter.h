#pragma once

#include "knx/BlockFormatter.h"
#include "knx/SixByteArray.h"

namespace tarvo {
namespace knx {

/// A MAC address field (6 bytes).
class MacAddressFormatter : public BlockFormatter<SixByteArray>
{
public:
    using BlockFormatter::BlockFormatter;
};

} // namespace knx
} // namespace tarvo
