#pragma once

#include "support/SimulatedDeviceModel.h"
#include "support/SimulatedMemory.h"

#include <cstdint>
#include <vector>

namespace tarvo::test {

/// The memory of an EMI1 interface, seen in the EMI1 form of the wire: a PC_GetValue.req (0x4C)
/// is answered by a PC_GetValue.con (0x4B) with the cells asked for, a PC_SetValue.req (0x46)
/// stores its data without an answer (protected cells keep theirs).
class SimulatedEmi1Interface : public SimulatedDeviceModel, public SimulatedMemory
{
public:
    static constexpr std::uint8_t SetValueReq = 0x46;
    static constexpr std::uint8_t GetValueCon = 0x4B;
    static constexpr std::uint8_t GetValueReq = 0x4C;

    bool onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer) override;

    /// A PC_GetValue.con in EMI1 form.
    static std::vector<std::uint8_t> getValueCon(std::uint16_t address, const std::vector<std::uint8_t>& data);
};

} // namespace tarvo::test
