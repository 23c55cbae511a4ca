#pragma once

#include "knx/AbstractFrame.h"
#include "knx/ControlField.h"
#include "knx/emi1/AtNpciLength.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace emi1 {

/// The EMI1/EMI2 link-layer data telegram: code, control field, source, destination,
/// address-type/hop-count/length octet, TPCI, APCI (data frames), payload (appended by a
/// telegram template). The length nibble holds NPDU lengths of 0 to 15 only.
class Frame : public AbstractFrame
{
public:
    Frame();
    ~Frame() override;

    /// Addresses and TPCI/APCI 0, control field 0xBC, address-type/hop-count/length 0x60.
    void setDefaults() override;

    void setControl(std::uint8_t octet) { control_.set(octet); }
    std::uint8_t getControl() const { return control_.get(); }

protected:
    /// NPDU length from the payload; fails with Poco::InvalidArgumentException when it does not
    /// fit the length nibble.
    void prepareWrite() override;

    void addLinkLayerFormattersImpl() override;
    void setNpduLengthImpl(std::uint8_t length) override { atNpciLength_.setNpuLength(length); }
    std::uint8_t getNpduLengthImpl() const override { return atNpciLength_.getNpuLength(); }
    void setRepeatFlagImpl(std::uint8_t flag) override { control_.setRepeatFlag(flag); }
    std::uint8_t getRepeatFlagImpl() const override { return control_.getRepeatFlag(); }
    void setPriorityImpl(std::uint8_t priority) override { control_.setPriority(priority); }
    std::uint8_t getPriorityImpl() const override { return control_.getPriority(); }
    void setAcknowledgeRequestFlagImpl(std::uint8_t flag) override { control_.setAcknowledgeRequestFlag(flag); }
    std::uint8_t getAcknowledgeRequestFlagImpl() const override { return control_.getAcknowledgeRequestFlag(); }
    void setConfirmFlagImpl(std::uint8_t flag) override { control_.setConfirmFlag(flag); }
    std::uint8_t getConfirmFlagImpl() const override { return control_.getConfirmFlag(); }
    void setAddressTypeImpl(std::uint8_t type) override { atNpciLength_.setAddressType(type); }
    std::uint8_t getAddressTypeImpl() const override { return atNpciLength_.getAddressType(); }
    void setHopCountImpl(std::uint8_t count) override { atNpciLength_.setHopCount(count); }
    std::uint8_t getHopCountImpl() const override { return atNpciLength_.getHopCount(); }

private:
    ControlField control_;
    AtNpciLength atNpciLength_;
};

} // namespace emi1
} // namespace knx
} // namespace tarvo
