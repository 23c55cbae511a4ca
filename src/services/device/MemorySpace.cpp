/*
 * Chooses the space for a chunk, sizes the chunk and checks the address and count of a request.
 * The checks return silently or throw InvalidInputParameterException, with a full text or just the
 * key depending on the space.
 */
#include "services/device/MemorySpace.h"

#include "services/ServicesException.h"

#include <fmt/format.h>

#include <algorithm>

namespace tarvo::services {

const MemorySpace& MemorySpace::forChunk(bool extended, std::uint32_t address)
{
    if (extended)
        return Extended;
    return address < Memory.top() ? Memory : User;
}

std::uint32_t MemorySpace::chunkSize(std::uint32_t address, unsigned int limit, std::uint64_t remaining) const
{
    // An address at or past the top leaves no room instead of wrapping around. At 0xFFFC in Memory
    // the room is 4, so a limit of 12 with 28 octets remaining gives a chunk of 4.
    const std::uint64_t room = address < _top ? _top - address : 0;
    return static_cast<std::uint32_t>(std::min({static_cast<std::uint64_t>(limit), remaining, room}));
}

void MemorySpace::requireRange(const std::string& label, const std::string& key, std::uint32_t address,
                               std::size_t count) const
{
    // A count of 0 is taken as 1, so the address itself must still lie below the top.
    const std::uint64_t octets = std::max<std::uint64_t>(count, 1);
    // The sum is 64 bits wide, so an address near 0xFFFFFFFF cannot wrap to a small value and
    // pass.
    if (address + octets <= _top)
        return;
    if (!_namedTexts)
        throw InvalidInputParameterException(key);
    // For 12 octets in Memory this is 0xFFF4; a count larger than the space gives 0.
    const std::uint64_t max = octets <= _top ? _top - octets : 0;
    throw InvalidInputParameterException(
        fmt::format("{}: {} is too large (address={}, max={})", label, key, address, max));
}

void MemorySpace::requireReadCount(const std::string& label, const std::string& key, unsigned int count,
                                   unsigned int limit) const
{
    requireCount(label, key, "number", count, limit);
}

void MemorySpace::requireWriteSize(const std::string& label, const std::string& key, std::size_t size,
                                   unsigned int limit) const
{
    requireCount(label, key, "data.size", size, limit);
}

void MemorySpace::requireCount(const std::string& label, const std::string& key, const char* what,
                               std::size_t count, unsigned int limit) const
{
    // A limit of 0, from an APDU that is too short, refuses every count.
    if (count != 0 && count <= limit)
        return;
    if (!_namedTexts)
        throw InvalidInputParameterException(key);
    throw InvalidInputParameterException(fmt::format("{}: {} ({}={}, min=1 max={})", label, key, what, count, limit));
}

} // namespace tarvo::services
