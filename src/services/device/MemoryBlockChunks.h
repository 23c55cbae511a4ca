#pragma once

#include "services/device/MemorySpace.h"

#include <Poco/Types.h>

#include <cstdint>
#include <string>

namespace tarvo::services {

class DeviceService;

/// How the block services reach their chunks: the chunk at an address goes through the space of
/// MemorySpace::forChunk, to one per-chunk service of that space (one table row each), which is
/// made from the block service, so that it shares its port and takes over its "input." keys.
/// The checks of the block inputs live here too.
class MemoryBlockChunks
{
public:
    MemoryBlockChunks() = delete;

    /// The octets the chunk's read answered; none when the device refused it (count 0 or a
    /// negative return code). Every other failure propagates.
    static ServiceBytes read(const DeviceService& block, bool extended, std::uint32_t address, Poco::UInt8 count);
    /// Writes the chunk with the block's switches and returns what the chunk's write reports
    /// written: a memory or user memory write its "output.Data" (the read-back or the answer in
    /// verify mode, nothing when unverified), an extended write the chunk itself. Failures,
    /// refusals included, propagate.
    static ServiceBytes write(const DeviceService& block, bool extended, std::uint32_t address,
                              const ServiceBytes& chunk, bool deviceSupportsVerifyMode, bool verifyResponseData);

    /// The highest start address of a block: 0xFFFFFF with the extended services, else 0xFFFFF.
    static std::uint32_t highestAddress(bool extended);
    /// A block starts at its highest address at most; 8197 otherwise, "<label>: <key> is too
    /// large (address=<address> max=<highest>)".
    static void requireStart(const std::string& label, const std::string& key, std::uint32_t address, bool extended);
    /// A block of `count` octets ends by the top of its space; 8197 otherwise, "<label>: <key> is
    /// too large (address=<address>, <countName>=<count>, max=<top>)".
    static void requireEnd(const std::string& label, const std::string& key, const char* countName,
                           std::uint32_t address, std::uint64_t count, bool extended);
};

} // namespace tarvo::services
