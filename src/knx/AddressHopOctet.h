#pragma once

#include "knx/OctetFormatter.h"

namespace tarvo {
namespace knx {

/// The octet layout that cEMI control field 2 and the EMI address-type/hop-count/length octet
/// share: bit 7 destination address type (0 individual, 1 group), bits 6-4 hop count, and a
/// low nibble that each names. Default 0x60.
class AddressHopOctet : public OctetFormatter
{
public:
    static constexpr std::uint8_t DefaultOctet = 0x60;

    AddressHopOctet();
    ~AddressHopOctet() override;

    void set(std::uint8_t octet) override
    {
        addressType_ = field(octet, 7, 1);
        hopCount_ = field(octet, 4, 3);
        lowNibble_ = field(octet, 0, 4);
    }
    std::uint8_t get() const override
    {
        return static_cast<std::uint8_t>(place(addressType_, 7, 1) | place(hopCount_, 4, 3) |
                                         place(lowNibble_, 0, 4));
    }

    void setAddressType(std::uint8_t type) { addressType_ = type; }
    std::uint8_t getAddressType() const { return addressType_; }
    bool isIndividualAddress() const { return addressType_ == 0; }
    bool isGroupAddress() const { return !isIndividualAddress(); }
    void setHopCount(std::uint8_t count) { hopCount_ = count; }
    std::uint8_t getHopCount() const { return hopCount_; }

protected:
    void setLowNibble(std::uint8_t value) { lowNibble_ = value; }
    std::uint8_t getLowNibble() const { return lowNibble_; }

private:
    std::uint8_t addressType_ = 0;
    std::uint8_t hopCount_ = 0;
    std::uint8_t lowNibble_ = 0;
};

} // namespace knx
} // namespace tarvo
