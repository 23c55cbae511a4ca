#pragma once

#include "knx/AddressHopOctet.h"

namespace tarvo {
namespace knx {

/// Control field 2 of a cEMI telegram: bit 7 destination address type (0 individual,
/// 1 group), bits 6-4 hop count, bits 3-0 extended frame format (0 in every telegram this
/// library builds). Default 0x60.
class ExtendedControlField : public AddressHopOctet
{
public:
    ~ExtendedControlField() override;

    void setExtendedFrameFormat(std::uint8_t format) { setLowNibble(format); }
    std::uint8_t getExtendedFrameFormat() const { return getLowNibble(); }
};

} // namespace knx
} // namespace tarvo
