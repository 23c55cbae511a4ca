#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace tarvo::test {

/// The memory of a simulated interface or device: octets by address, 0 where never written,
/// with cells that ignore writes and addresses whose reads are refused. Addresses are 32 bits
/// wide, so one class serves the 16-bit memory, the 20-bit user memory and the 24-bit extended
/// memory. Thread-safe.
class SimulatedMemory
{
public:
    using Address = std::uint32_t;

    void set(Address address, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> get(Address address, std::size_t count) const;
    /// Like set, but cells marked with protect() keep their value.
    void write(Address address, const std::vector<std::uint8_t>& bytes);
    void protect(Address address, std::size_t count);
    void deny(Address address);
    bool isDenied(Address address) const;

private:
    mutable std::mutex _mutex;
    std::map<Address, std::uint8_t> _cells;
    std::set<Address> _protected;
    std::set<Address> _denied;
};

} // namespace tarvo::test
