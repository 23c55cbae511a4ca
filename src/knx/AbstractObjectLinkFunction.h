#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The fields of the object-link functions: flags, serial number, group address and group
/// object index, each at 0. It puts none of them in its child list (size 0): the subclasses put
/// them on the wire in their own order and give the flags their own bits.
class AbstractObjectLinkFunction : public Formatter
{
public:
    AbstractObjectLinkFunction();
    ~AbstractObjectLinkFunction() override;

    void setFlags(std::uint8_t flags) { flags_.set(flags); }
    std::uint8_t getFlags() const { return flags_.get(); }
    void setSerialNumber(const SixByteArray& serial) { serialNumber_.set(serial); }
    SixByteArray getSerialNumber() const { return serialNumber_.get(); }
    void setGroupAddress(std::uint16_t address) { groupAddress_.set(address); }
    std::uint16_t getGroupAddress() const { return groupAddress_.get(); }
    void setGroupObjectIndex(std::uint16_t index) { groupObjectIndex_.set(index); }
    std::uint16_t getGroupObjectIndex() const { return groupObjectIndex_.get(); }

protected:
    static constexpr int SendFlagBit = 0;

    /// For a layout whose flags byte holds the address-extension-type flag at that bit.
    explicit AbstractObjectLinkFunction(int addressExtensionTypeBit) : addressExtensionTypeBit_(addressExtensionTypeBit) {}

    // The flags both layouts have; a subclass makes them public. Each setter replaces its own
    // bit only.
    void setSendFlag(bool set) { setFlagBit(SendFlagBit, set); }
    bool isSendFlagSet() const { return isFlagBitSet(SendFlagBit); }
    void setAddressExtensionTypeFlag(bool set) { setFlagBit(addressExtensionTypeBit_, set); }
    bool isAddressExtensionTypeFlagSet() const { return isFlagBitSet(addressExtensionTypeBit_); }

    void setFlagBit(int bit, bool set);
    bool isFlagBitSet(int bit) const { return (flags_.get() >> bit & 1u) != 0; }

    ByteFormatter flags_;
    SerialNumberFormatter serialNumber_;
    WordFormatter groupAddress_;
    WordFormatter groupObjectIndex_;

private:
    // Without a layout the flags byte has no address-extension-type bit of its own.
    int addressExtensionTypeBit_ = SendFlagBit;
};

} // namespace knx
} // namespace tarvo
