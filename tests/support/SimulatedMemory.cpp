/*
 * Keeps a sparse map of octets, with two address sets beside it, and each method holds the one
 * mutex for its whole run, so a block is read or written as a unit. The sets act differently:
 * write skips protected cells itself, while get does not look at the denied ones, so a caller asks
 * isDenied before it reads.
 */
#include "support/SimulatedMemory.h"

namespace tarvo::test {

void SimulatedMemory::set(Address address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        _cells[static_cast<Address>(address + i)] = bytes[i];
}

std::vector<std::uint8_t> SimulatedMemory::get(Address address, std::size_t count) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto cell = _cells.find(static_cast<Address>(address + i));
        bytes.push_back(cell == _cells.end() ? 0 : cell->second);
    }
    return bytes;
}

void SimulatedMemory::write(Address address, const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto cell = static_cast<Address>(address + i);
        // Checked octet by octet, so a block that overlaps a protected cell still changes its
        // other octets.
        if (_protected.count(cell) == 0)
            _cells[cell] = bytes[i];
    }
}

void SimulatedMemory::protect(Address address, std::size_t count)
{
    std::lock_guard<std::mutex> lock(_mutex);
    for (std::size_t i = 0; i < count; ++i)
        _protected.insert(static_cast<Address>(address + i));
}

void SimulatedMemory::deny(Address address)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _denied.insert(address);
}

bool SimulatedMemory::isDenied(Address address) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _denied.count(address) != 0;
}

} // namespace tarvo::test
