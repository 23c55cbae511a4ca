#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/SealedFormatter.h"
#include "knx/TpciApci.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The abstract link-layer data telegram: source, destination and TPCI/APCI, with the other
/// link-layer fields reached through the *Impl slots that each interface form (cEMI, EMI1/EMI2)
/// implements on its own octets. The form appends every field in wire order through
/// addLinkLayerFormatters(); a telegram template appends the payload last.
class AbstractFrame : public BaseTelegramFormatter
{
public:
    AbstractFrame();
    ~AbstractFrame() override;

    /// Source and destination 0, TPCI/APCI defaults; message code and payload are kept.
    void setDefaults() override;

    void setSrcAddress(std::uint16_t address) { src_.set(address); }
    std::uint16_t getSrcAddress() const { return src_.get(); }
    void setDestAddress(std::uint16_t address) { dest_.set(address); }
    std::uint16_t getDestAddress() const { return dest_.get(); }
    bool isIndividualAddress() const { return getAddressType() == 0; }
    bool isGroupAddress() const { return !isIndividualAddress(); }
    /// A group telegram to destination 0.
    bool isBroadcastAddressed() const { return isGroupAddress() && getDestAddress() == 0; }

    // The link-layer fields that each form keeps in its own octets, in slot order; each is one
    // unsigned octet reached through its setter and getter slot (setXImpl, getXImpl).
#define TARVO_KNX_LINK_LAYER_FIELDS(X) \
    X(NpduLength)                      \
    X(RepeatFlag)                      \
    X(Priority)                        \
    X(AcknowledgeRequestFlag)          \
    X(ConfirmFlag)                     \
    X(AddressType)                     \
    X(HopCount)

#define TARVO_KNX_LINK_LAYER_FORWARD(Name)                                  \
    void set##Name(std::uint8_t value) { set##Name##Impl(value); }         \
    std::uint8_t get##Name() const { return get##Name##Impl(); }

    TARVO_KNX_LINK_LAYER_FIELDS(TARVO_KNX_LINK_LAYER_FORWARD)
#undef TARVO_KNX_LINK_LAYER_FORWARD

    void setTpci(std::uint8_t octet) { tpciApci_.setTpci(octet); }
    std::uint8_t getTpci() const { return tpciApci_.getTpci(); }
    void setApci(std::uint16_t apci) { tpciApci_.setApci(apci); }
    std::uint16_t getApci() const { return tpciApci_.getApci(); }
    void setDataByte(std::uint8_t data) { tpciApci_.setApciData(data); }
    std::uint8_t getDataByte() const { return tpciApci_.getApciData(); }
    void setTransportLayerFrameType(std::uint8_t flag) { tpciApci_.setDataControlFlag(flag); }
    std::uint8_t getTransportLayerFrameType() const { return tpciApci_.getDataControlFlag(); }
    bool isControlFrame() const { return tpciApci_.isControlFrame(); }
    bool isDataFrame() const { return tpciApci_.isDataFrame(); }
    void setNumberedFlag(std::uint8_t flag) { tpciApci_.setNumberedFlag(flag); }
    std::uint8_t getNumberedFlag() const { return tpciApci_.getNumberedFlag(); }
    bool isNumbered() const { return tpciApci_.isNumbered(); }
    bool isUnnumbered() const { return tpciApci_.isUnnumbered(); }
    void setSequenceNumber(std::uint8_t number) { tpciApci_.setSequenceNumber(number); }
    std::uint8_t getSequenceNumber() const { return tpciApci_.getSequenceNumber(); }
    void setTransportLayerControlData(std::uint8_t data) { tpciApci_.setControlData(data); }
    std::uint8_t getTransportLayerControlData() const { return tpciApci_.getControlData(); }

    /// A data frame with a short APCI.
    bool canHaveDataByte() const;
    /// True when the value travels in the APCI octet's six data bits. For the group-value
    /// write and response only when no payload octet follows (NPDU length 1).
    bool isCompressedData() const;

    WordFormatter& getSrcAddressFormatter() { return src_; }
    const WordFormatter& getSrcAddressFormatter() const { return src_; }
    WordFormatter& getDestAddressFormatter() { return dest_; }
    const WordFormatter& getDestAddressFormatter() const { return dest_; }
    TpciApci& getTpciApciFormatter() { return tpciApci_; }
    const TpciApci& getTpciApciFormatter() const { return tpciApci_; }

    void addLinkLayerFormatters() { addLinkLayerFormattersImpl(); }
    /// The NPDU length of what a write now produces: the last child's size plus 1 for a data
    /// frame (modulo 256), 0 for a control frame.
    void updateNpduLength();

protected:
    /// Runs updateNpduLength() before every write.
    void prepareWrite() override;

    /// The NPDU length updateNpduLength() stores, before it is cut to one octet.
    std::uint64_t computeNpduLength() const;

    // The fields as their sealed classes, for a form that reads them directly (see
    // Formatter::readMembers()).
    SealedFormatter<WordFormatter>& srcField() { return src_; }
    SealedFormatter<WordFormatter>& destField() { return dest_; }
    SealedFormatter<TpciApci>& tpciApciField() { return tpciApci_; }

    virtual void addLinkLayerFormattersImpl() = 0;
#define TARVO_KNX_LINK_LAYER_SLOTS(Name)                  \
    virtual void set##Name##Impl(std::uint8_t value) = 0; \
    virtual std::uint8_t get##Name##Impl() const = 0;

    TARVO_KNX_LINK_LAYER_FIELDS(TARVO_KNX_LINK_LAYER_SLOTS)
#undef TARVO_KNX_LINK_LAYER_SLOTS
#undef TARVO_KNX_LINK_LAYER_FIELDS

private:
    SealedFormatter<WordFormatter> src_;
    SealedFormatter<WordFormatter> dest_;
    SealedFormatter<TpciApci> tpciApci_;
};

} // namespace knx
} // namespace tarvo
