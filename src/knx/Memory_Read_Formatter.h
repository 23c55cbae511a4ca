#pragma once

#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Memory read: the 16-bit memory address. The byte count travels in the data bits of the
/// short APCI, not in the payload.
class Memory_Read_Formatter : public Formatter
{
public:
    Memory_Read_Formatter();
    ~Memory_Read_Formatter() override;

    void setAddress(std::uint16_t address) { address_.set(address); }
    std::uint16_t getAddress() const { return address_.get(); }

private:
    WordFormatter address_;
};

} // namespace knx
} // namespace tarvo
