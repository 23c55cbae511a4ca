#pragma once

#include "knx/AbstractFrame.h"
#include "knx/ControlField.h"
#include "knx/SealedFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// What the cEMI and EMI forms of a link-layer telegram share: a control field with the
/// repeat, priority, acknowledge and confirm bits, and an octet (an AddressHopOctet) with the
/// destination address type and hop count. The form adds its own fields, the NPDU length slots
/// and the wire order.
template <class AddressOctet>
class LinkLayerFrame : public AbstractFrame
{
public:
    ~LinkLayerFrame() override = default;

    /// The abstract telegram's defaults and both octets' defaults.
    void setDefaults() override
    {
        AbstractFrame::setDefaults();
        control_.setDefaults();
        addressOctet_.setDefaults();
    }

protected:
    SealedFormatter<ControlField>& controlField() { return control_; }
    const ControlField& controlField() const { return control_; }
    SealedFormatter<AddressOctet>& addressOctet() { return addressOctet_; }
    const AddressOctet& addressOctet() const { return addressOctet_; }

    void setRepeatFlagImpl(std::uint8_t flag) override { control_.setRepeatFlag(flag); }
    std::uint8_t getRepeatFlagImpl() const override { return control_.getRepeatFlag(); }
    void setPriorityImpl(std::uint8_t priority) override { control_.setPriority(priority); }
    std::uint8_t getPriorityImpl() const override { return control_.getPriority(); }
    void setAcknowledgeRequestFlagImpl(std::uint8_t flag) override { control_.setAcknowledgeRequestFlag(flag); }
    std::uint8_t getAcknowledgeRequestFlagImpl() const override { return control_.getAcknowledgeRequestFlag(); }
    void setConfirmFlagImpl(std::uint8_t flag) override { control_.setConfirmFlag(flag); }
    std::uint8_t getConfirmFlagImpl() const override { return control_.getConfirmFlag(); }
    void setAddressTypeImpl(std::uint8_t type) override { addressOctet_.setAddressType(type); }
    std::uint8_t getAddressTypeImpl() const override { return addressOctet_.getAddressType(); }
    void setHopCountImpl(std::uint8_t count) override { addressOctet_.setHopCount(count); }
    std::uint8_t getHopCountImpl() const override { return addressOctet_.getHopCount(); }

private:
    SealedFormatter<ControlField> control_;
    SealedFormatter<AddressOctet> addressOctet_;
};

} // namespace knx
} // namespace tarvo
