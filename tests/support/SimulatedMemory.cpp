#include "support/SimulatedMemory.h"

namespace tarvo::test {

void SimulatedMemory::set(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        _cells[static_cast<std::uint16_t>(address + i)] = bytes[i];
}

std::vector<std::uint8_t> SimulatedMemory::get(std::uint16_t address, std::size_t count) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto cell = _cells.find(static_cast<std::uint16_t>(address + i));
        bytes.push_back(cell == _cells.end() ? 0 : cell->second);
    }
    return bytes;
}

void SimulatedMemory::write(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto cell = static_cast<std::uint16_t>(address + i);
        if (_protected.count(cell) == 0)
            _cells[cell] = bytes[i];
    }
}

void SimulatedMemory::protect(std::uint16_t address, std::size_t count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < count; ++i)
        _protected.insert(static_cast<std::uint16_t>(address + i));
}

void SimulatedMemory::deny(std::uint16_t address)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _denied.insert(address);
}

bool SimulatedMemory::isDenied(std::uint16_t address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _denied.count(address) != 0;
}

} // namespace tarvo::test
