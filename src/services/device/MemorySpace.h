#pragma once

#include "services/device/DeviceServiceShape.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvo::services {

/// One of the three ways into a device's memory, as data: the memory services (16-bit
/// addresses, the count in the APCI), the user memory services (20-bit addresses, the count in
/// a nibble) and the extended memory services (24-bit addresses, a count octet). The services
/// of a space share its top, their count limits and the texts of their input checks; the block
/// services pick a space per chunk.
class MemorySpace
{
public:
    constexpr MemorySpace(std::uint32_t top, unsigned int fixedOctets, unsigned int maxRead, unsigned int maxWrite,
                          bool namedTexts)
        : _top(top), _fixedOctets(fixedOctets), _maxRead(maxRead), _maxWrite(maxWrite), _namedTexts(namedTexts)
    {
    }

    /// A_Memory_Read/Write: up to 0xFFFF, n - 3 octets, at most 63; texts name the service.
    static const MemorySpace Memory;
    /// A_UserMemory_Read/Write: up to 0xFFFFF, n - 4 octets, at most 15; texts are the key.
    static const MemorySpace User;
    /// A_MemoryExtended_Read/Write: up to 0xFFFFFF, n - 5 octets, at most 255 read and 250
    /// written; texts are the key.
    static const MemorySpace Extended;

    /// The space a block chunk at `address` goes through: the extended one when the block uses
    /// the extended services, otherwise the memory services below 0x10000 and the user memory
    /// services from there on.
    static const MemorySpace& forChunk(bool extended, std::uint32_t address);

    /// The first address past the space.
    constexpr std::uint32_t top() const { return _top; }
    constexpr std::uint32_t highestAddress() const { return _top - 1; }
    /// The largest count of one read or write for an available APDU length n (0 when n does
    /// not hold the fixed octets).
    constexpr unsigned int readLimit(unsigned int n) const
    {
        return DeviceServiceShape::countLimit(n, _fixedOctets, _maxRead);
    }
    constexpr unsigned int writeLimit(unsigned int n) const
    {
        return DeviceServiceShape::countLimit(n, _fixedOctets, _maxWrite);
    }
    /// The octets a chunk from `address` may take: at most `limit` and `remaining`, and none past
    /// the top.
    std::uint32_t chunkSize(std::uint32_t address, unsigned int limit, std::uint64_t remaining) const;

    /// A request of `count` octets (at least one counted) from `address` ends by the top;
    /// InvalidInputParameterException (8197) otherwise, "<label>: <key> is too large
    /// (address=<address>, max=<top - count>)" or the key.
    void requireRange(const std::string& label, const std::string& key, std::uint32_t address,
                      std::size_t count) const;
    /// A read of 1 to `limit` octets; 8197 otherwise, "<label>: <key> (number=<count>, min=1
    /// max=<limit>)" or the key.
    void requireReadCount(const std::string& label, const std::string& key, unsigned int count,
                          unsigned int limit) const;
    /// A write of 1 to `limit` octets; 8197 otherwise, "<label>: <key> (data.size=<size>, min=1
    /// max=<limit>)" or the key.
    void requireWriteSize(const std::string& label, const std::string& key, std::size_t size,
                          unsigned int limit) const;

private:
    void requireCount(const std::string& label, const std::string& key, const char* what, std::size_t count,
                      unsigned int limit) const;

    std::uint32_t _top;
    unsigned int _fixedOctets;
    unsigned int _maxRead;
    unsigned int _maxWrite;
    bool _namedTexts;
};

inline constexpr MemorySpace MemorySpace::Memory{0x10000, 3, 63, 63, true};
inline constexpr MemorySpace MemorySpace::User{0x100000, 4, 15, 15, false};
inline constexpr MemorySpace MemorySpace::Extended{0x1000000, 5, 255, 250, false};

} // namespace tarvo::services
