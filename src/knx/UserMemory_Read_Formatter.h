#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// User memory read: address extension (high nibble) and byte count (low nibble) in one
/// byte, then the 16-bit base address; user memory addresses therefore span 20 bits.
class UserMemory_Read_Formatter : public Formatter
{
public:
    UserMemory_Read_Formatter();
    ~UserMemory_Read_Formatter() override;

    /// Replaces the high nibble with the low four bits of extension.
    void setAddressExtension(std::uint8_t extension);
    std::uint8_t getAddressExtension() const { return static_cast<std::uint8_t>(head_.get() >> 4); }
    /// Replaces the low nibble with the low four bits of count.
    void setNumber(std::uint8_t count);
    std::uint8_t getNumber() const { return static_cast<std::uint8_t>(head_.get() & 0x0F); }
    void setBaseAddress(std::uint16_t address) { baseAddress_.set(address); }
    std::uint16_t getBaseAddress() const { return baseAddress_.get(); }
    /// Extension and base from one address; bits 23..20 are not kept.
    void setAddress(std::uint32_t address);
    std::uint32_t getAddress() const;

private:
    ByteFormatter head_;
    WordFormatter baseAddress_;
};

} // namespace knx
} // namespace tarvo
