#pragma once

#include "knx/BaseTelegramFormatter.h"
#include "knx/ByteFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {
namespace cemi {

/// Local memory access of the interface (PC_SetValue.req 0xA6, PC_GetValue.req 0xAC,
/// PC_GetValue.con 0xAB): code, data length, memory address, then the data as payload.
class PC_Value : public BaseTelegramFormatter
{
public:
    PC_Value();
    ~PC_Value() override;

    void setDataLength(std::uint8_t length) { dataLength_.set(length); }
    std::uint8_t getDataLength() const { return dataLength_.get(); }
    void setAddress(std::uint16_t address) { address_.set(address); }
    std::uint16_t getAddress() const { return address_.get(); }

protected:
    /// With data the length states its size; without data it is kept (a read request states
    /// in it how many bytes it wants).
    void prepareWrite() override;

private:
    ByteFormatter dataLength_;
    WordFormatter address_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
