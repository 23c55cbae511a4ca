#pragma once

#include "knx/OctetFormatter.h"

namespace tarvo {
namespace knx {
namespace emi1 {

/// The EMI address-type/hop-count/length octet: bit 7 destination address type (0 individual,
/// 1 group), bits 6-4 hop count, bits 3-0 NPDU length (so at most 15). Default 0x60.
class AtNpciLength : public OctetFormatter
{
public:
    static constexpr std::uint8_t MaxNpduLength = 15;
    static constexpr std::uint8_t DefaultOctet = 0x60;

    AtNpciLength();
    ~AtNpciLength() override;

    void set(std::uint8_t octet) override;
    std::uint8_t get() const override;
    void setDefaults() override;

    void setAddressType(std::uint8_t type) { addressType_ = type; }
    std::uint8_t getAddressType() const { return addressType_; }
    bool isIndividualAddress() const { return addressType_ == 0; }
    bool isGroupAddress() const { return !isIndividualAddress(); }
    void setHopCount(std::uint8_t count) { hopCount_ = count; }
    std::uint8_t getHopCount() const { return hopCount_; }
    void setNpuLength(std::uint8_t length) { npduLength_ = length; }
    std::uint8_t getNpuLength() const { return npduLength_; }

    /// Fails with Poco::InvalidArgumentException when an NPDU of `length` octets does not fit
    /// the length nibble; writing it would announce a wrong length.
    static void validateNpduLength(std::uint64_t length);

private:
    std::uint8_t addressType_ = 0;
    std::uint8_t hopCount_ = 0;
    std::uint8_t npduLength_ = 0;
};

} // namespace emi1
} // namespace knx
} // namespace tarvo
