#pragma once

#include "support/SimulatedDeviceModel.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace tarvo::test {

/// The memory of an EMI1 interface, seen in the EMI1 form of the wire: a PC_GetValue.req (0x4C)
/// is answered by a PC_GetValue.con (0x4B) with the cells asked for, a PC_SetValue.req (0x46)
/// stores its data without an answer. Cells never written read 0.
class SimulatedEmi1Interface : public SimulatedDeviceModel
{
public:
    static constexpr std::uint8_t SetValueReq = 0x46;
    static constexpr std::uint8_t GetValueCon = 0x4B;
    static constexpr std::uint8_t GetValueReq = 0x4C;

    void set(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> get(std::uint16_t address, std::size_t count) const;
    /// Writes to these cells are taken without effect (a setting the interface keeps).
    void protect(std::uint16_t address, std::size_t count);
    bool onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer) override;

    /// A PC_GetValue.con in EMI1 form.
    static std::vector<std::uint8_t> getValueCon(std::uint16_t address, const std::vector<std::uint8_t>& data);

private:
    mutable std::mutex _mutex;
    std::map<std::uint16_t, std::uint8_t> _memory;
    std::set<std::uint16_t> _protected;
};

} // namespace tarvo::test
