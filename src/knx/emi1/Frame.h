#pragma once

#include "knx/LinkLayerFrame.h"
#include "knx/emi1/AtNpciLength.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi1 {

/// The EMI1/EMI2 link-layer data telegram: code, control field, source, destination,
/// address-type/hop-count/length octet, TPCI, APCI (data frames), payload (appended by a
/// telegram template). The length nibble holds NPDU lengths of 0 to 15 only.
class Frame : public LinkLayerFrame<AtNpciLength>
{
public:
    Frame();
    ~Frame() override;

    void setControl(std::uint8_t octet) { controlField().set(octet); }
    std::uint8_t getControl() const { return controlField().get(); }

protected:
    /// NPDU length from the payload; fails with Poco::InvalidArgumentException when it does not
    /// fit the length nibble.
    void prepareWrite() override;

    void addLinkLayerFormattersImpl() override;
    void setNpduLengthImpl(std::uint8_t length) override { addressOctet().setNpuLength(length); }
    std::uint8_t getNpduLengthImpl() const override { return addressOctet().getNpuLength(); }
};

} // namespace emi1
} // namespace knx
} // namespace tarvo
