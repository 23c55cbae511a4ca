#pragma once

#include "knx/AbstractCRI.h"
#include "knx/ByteFormatter.h"
#include "knx/Maker.h"
#include "knx/WordFormatter.h"

namespace tarvo {
namespace knx {

/// The CRI of the maker's own connection type 0xFE: the maker's KNX manufacturer code
/// (Maker::ManufacturerCode) and two fixed octets, 0xF0 and 0.
class VexoCRI : public AbstractCRI
{
public:
    static constexpr std::uint8_t ConnectionType = 0xFE;
    static constexpr std::uint8_t Octet4 = 0xF0;

    VexoCRI();
    ~VexoCRI() override;

    /// Also demands the maker's manufacturer code and 0xF0 in octet 4.
    bool isValid() const override;
    /// Length, type and the three fixed fields.
    void setDefaults() override;

    void setManufacturerCode(std::uint16_t code) { manufacturerCode_.set(code); }
    std::uint16_t getManufacturerCode() const { return manufacturerCode_.get(); }
    void setOctet4(std::uint8_t value) { octet4_.set(value); }
    std::uint8_t getOctet4() const { return octet4_.get(); }
    void setOctet5(std::uint8_t value) { octet5_.set(value); }
    std::uint8_t getOctet5() const { return octet5_.get(); }

private:
    WordFormatter manufacturerCode_;
    ByteFormatter octet4_;
    ByteFormatter octet5_;
};

} // namespace knx
} // namespace tarvo
