/*
 * Routes one chunk of a memory block to the service that can reach its address, and checks that a
 * block fits its address range. read() and write() pick a table row by the chunk's memory space
 * and call the function pointer stored there, which hides the differing service classes behind two
 * signatures. No state is kept between calls, so a block service may pick a different row for each
 * chunk.
 */
#include "services/device/MemoryBlockChunks.h"

#include "services/ServicesException.h"
#include "services/device/ExtendedMemoryRead.h"
#include "services/device/ExtendedMemoryWrite.h"
#include "services/device/MemoryRead.h"
#include "services/device/MemoryWrite.h"
#include "services/device/UserMemoryRead.h"
#include "services/device/UserMemoryWrite.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tarvo::services {

namespace {

using Read = ServiceBytes (*)(const DeviceService& block, std::uint32_t address, Poco::UInt8 count);
using Write = ServiceBytes (*)(const DeviceService& block, std::uint32_t address, const ServiceBytes& chunk,
                               bool deviceSupportsVerifyMode, bool verifyResponseData);

// Adapts a read service S and its output view Out to the Read signature. An empty result stands
// for a refusal, which lets the caller go on with smaller pieces instead of handling an exception.
template <class S, class Out>
ServiceBytes readWith(const DeviceService& block, std::uint32_t address, Poco::UInt8 count)
{
    S read(block);
    try
    {
        read.run(block.getIndividualAddress(), address, count);
    }
    catch (const NegativeResponseException&)
    {
        // A refused chunk holds nothing readable, whatever the refusal carried.
        return {};
    }
    return Out(read).getData();
}

// Unlike readWith(), catches nothing: a refused write must reach the caller, because an empty
// result is also what an unverified write returns.
template <class S, class Out>
ServiceBytes writeVerified(const DeviceService& block, std::uint32_t address, const ServiceBytes& chunk,
                           bool deviceSupportsVerifyMode, bool verifyResponseData)
{
    S write(block);
    write.run(block.getIndividualAddress(), address, chunk, deviceSupportsVerifyMode, verifyResponseData);
    return Out(write).getData();
}

// The two unnamed switches exist only to fit the Write signature; this service takes no verify
// arguments. The chunk is returned as written once run() has come back without an exception.
ServiceBytes writeExtended(const DeviceService& block, std::uint32_t address, const ServiceBytes& chunk, bool, bool)
{
    ExtendedMemoryWrite write(block);
    write.run(block.getIndividualAddress(), address, chunk);
    return chunk;
}

// One row of the table: a memory space, identified by its address as an object, and the functions
// that serve it.
struct ChunkServices
{
    const MemorySpace* space;
    Read read;
    Write write;
};

// The per-chunk services of each space.
const ChunkServices Chunks[] = {
    {&MemorySpace::Memory, &readWith<MemoryRead, MemoryRead_Out>, &writeVerified<MemoryWrite, MemoryWrite_Out>},
    {&MemorySpace::User, &readWith<UserMemoryRead, UserMemoryRead_Out>,
     &writeVerified<UserMemoryWrite, UserMemoryWrite_Out>},
    {&MemorySpace::Extended, &readWith<ExtendedMemoryRead, ExtendedMemoryRead_Out>, &writeExtended},
};

// The search result is dereferenced without a test for the end, so each space that
// MemorySpace::forChunk can return needs a row in the table. Rows match by pointer, so a copy of a
// MemorySpace would not be found.
const ChunkServices& chunkServices(bool extended, std::uint32_t address)
{
    const MemorySpace* space = &MemorySpace::forChunk(extended, address);
    return *std::find_if(std::begin(Chunks), std::end(Chunks),
                         [space](const ChunkServices& row) { return row.space == space; });
}

} // namespace

ServiceBytes MemoryBlockChunks::read(const DeviceService& block, bool extended, std::uint32_t address,
                                     Poco::UInt8 count)
{
    return chunkServices(extended, address).read(block, address, count);
}

ServiceBytes MemoryBlockChunks::write(const DeviceService& block, bool extended, std::uint32_t address,
                                      const ServiceBytes& chunk, bool deviceSupportsVerifyMode, bool verifyResponseData)
{
    return chunkServices(extended, address).write(block, address, chunk, deviceSupportsVerifyMode, verifyResponseData);
}

std::uint32_t MemoryBlockChunks::highestAddress(bool extended)
{
    // Without the extended services the limit is that of the user space even for a block starting
    // in the lower memory space, since such a block may run on from one into the other.
    return extended ? MemorySpace::Extended.highestAddress() : MemorySpace::User.highestAddress();
}

void MemoryBlockChunks::requireStart(const std::string& label, const std::string& key, std::uint32_t address,
                                     bool extended)
{
    if (address > highestAddress(extended))
        throw InvalidInputParameterException(
            fmt::format("{}: {} is too large (address={} max={})", label, key, address, highestAddress(extended)));
}

void MemoryBlockChunks::requireEnd(const std::string& label, const std::string& key, const char* countName,
                                   std::uint32_t address, std::uint64_t count, bool extended)
{
    // One past the highest address, and 64 bits wide so that a large count cannot wrap the sum
    // below. With a top of 0x100000, a block at 0xFFFF0 may have 16 octets, while 17 are refused.
    const std::uint64_t top = std::uint64_t{highestAddress(extended)} + 1;
    if (address + count > top)
        throw InvalidInputParameterException(fmt::format("{}: {} is too large (address={}, {}={}, max={})", label,
                                                         key, address, countName, count, top));
}

} // namespace tarvo::services
