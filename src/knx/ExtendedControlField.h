#pragma once

#include "knx/OctetFormatter.h"

namespace tarvo {
namespace knx {

/// Control field 2 of a cEMI telegram: bit 7 destination address type (0 individual,
/// 1 group), bits 6-4 hop count, bits 3-0 extended frame format. Default 0x60.
class ExtendedControlField : public OctetFormatter
{
public:
    ExtendedControlField();
    ~ExtendedControlField() override;

    void set(std::uint8_t octet) override;
    std::uint8_t get() const override;
    void setDefaults() override;

    void setAddressType(std::uint8_t type) { addressType_ = type; }
    std::uint8_t getAddressType() const { return addressType_; }
    void setHopCount(std::uint8_t count) { hopCount_ = count; }
    std::uint8_t getHopCount() const { return hopCount_; }
    void setExtendedFrameFormat(std::uint8_t format) { extendedFrameFormat_ = format; }
    std::uint8_t getExtendedFrameFormat() const { return extendedFrameFormat_; }

    bool isIndividualAddress() const { return addressType_ == 0; }
    bool isGroupAddress() const { return !isIndividualAddress(); }

    static constexpr std::uint8_t DefaultOctet = 0x60;

private:
    std::uint8_t addressType_ = 0;
    std::uint8_t hopCount_ = 0;
    std::uint8_t extendedFrameFormat_ = 0;
};

} // namespace knx
} // namespace tarvo
