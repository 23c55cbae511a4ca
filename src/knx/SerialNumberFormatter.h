#pragma once

#include "knx/BlockFormatter.h"
#include "knx/SixByteArray.h"

namespace tarvo {
namespace knx {

/// A KNX serial number field (6 bytes).
class SerialNumberFormatter : public BlockFormatter<SixByteArray>
{
public:
    using BlockFormatter::BlockFormatter;

    void setSerialNumber(const SixByteArray& value) { set(value); }
    SixByteArray getSerialNumber() const { return get(); }
};

} // namespace knx
} // namespace tarvo
