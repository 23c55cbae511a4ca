#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace tarvo::test {

/// The memory of a simulated interface: octets by 16-bit address, 0 where never written, with
/// cells that ignore writes and addresses whose reads the interface refuses. Thread-safe.
class SimulatedMemory
{
public:
    void set(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> get(std::uint16_t address, std::size_t count) const;
    /// Like set, but cells marked with protect() keep their value.
    void write(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
    void protect(std::uint16_t address, std::size_t count);
    void deny(std::uint16_t address);
    bool isDenied(std::uint16_t address) const;

private:
    mutable std::mutex _mutex;
    std::map<std::uint16_t, std::uint8_t> _cells;
    std::set<std::uint16_t> _protected;
    std::set<std::uint16_t> _denied;
};

} // namespace tarvo::test
