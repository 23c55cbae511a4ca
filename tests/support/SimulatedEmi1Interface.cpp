#include "support/SimulatedEmi1Interface.h"

namespace tarvo::test {

namespace {

constexpr std::size_t kHeader = 4; // code, length, address

std::uint16_t addressOf(const std::vector<std::uint8_t>& wire)
{
    return static_cast<std::uint16_t>((wire[2] << 8) | wire[3]);
}

} // namespace

void SimulatedEmi1Interface::set(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        _memory[static_cast<std::uint16_t>(address + i)] = bytes[i];
}

std::vector<std::uint8_t> SimulatedEmi1Interface::get(std::uint16_t address, std::size_t count) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto cell = _memory.find(static_cast<std::uint16_t>(address + i));
        bytes.push_back(cell == _memory.end() ? 0 : cell->second);
    }
    return bytes;
}

void SimulatedEmi1Interface::protect(std::uint16_t address, std::size_t count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < count; ++i)
        _protected.insert(static_cast<std::uint16_t>(address + i));
}

bool SimulatedEmi1Interface::onSent(const std::vector<std::uint8_t>& wire, const SimulatedAnswer& answer)
{
    if (wire.size() < kHeader)
        return false;
    const std::uint16_t address = addressOf(wire);
    if (wire[0] == GetValueReq)
    {
        answer(getValueCon(address, get(address, wire[1])), std::chrono::milliseconds(0));
        return true;
    }
    if (wire[0] != SetValueReq)
        return false;
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = kHeader; i < wire.size(); ++i)
    {
        const auto cell = static_cast<std::uint16_t>(address + i - kHeader);
        if (_protected.count(cell) == 0)
            _memory[cell] = wire[i];
    }
    return true;
}

std::vector<std::uint8_t> SimulatedEmi1Interface::getValueCon(std::uint16_t address,
                                                             const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> con{GetValueCon, static_cast<std::uint8_t>(data.size()),
                                  static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF)};
    con.insert(con.end(), data.begin(), data.end());
    return con;
}

} // namespace tarvo::test
