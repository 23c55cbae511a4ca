#pragma once

#include "services/device/MemoryWrite.h"

#define TARVO_MEMORY_BLOCK_WRITE_KEYS(IN, OUT) \
    TARVO_MEMORY_WRITE_INPUT_KEYS(IN)          \
    IN(VerifyResponseData, bool, true)         \
    IN(UseExtended, bool, false)               \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

namespace tarvo::services {

/// Writes "input.Data" into one device's memory at "input.Address", chunk by chunk, each chunk
/// as large as one request may be: with "input.UseExtended" through ExtendedMemoryWrite,
/// otherwise through MemoryWrite below 0x10000 (a chunk there ends at 0xFFFF) and UserMemoryWrite
/// from there on, which follow the block's verification switches. "output.Data" collects, chunk
/// by chunk, what each chunk's write reports written (an extended chunk as written). The first
/// failure of a chunk ends the write and is raised; the chunks before it stay written.
///
/// Progress: onProgressEvent(0, total, done) with the octets written so far, before the first
/// chunk (0), after each chunk, and once more at the end (total), on the caller's thread; a
/// failing chunk ends them. The block ends by the top of its space (0x100000, with the extended
/// services 0x1000000). Every chunk runs on a service made from this one.
class MemoryBlockWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(MemoryBlockWrite, TARVO_MEMORY_BLOCK_WRITE_KEYS)

    void run(unsigned short individualAddress, Poco::UInt32 address, const ServiceBytes& data,
             bool deviceSupportsVerifyMode);

    // The steps of a run.
    void writeMemory(bool useExtended, Poco::UInt32 address, const ServiceBytes& chunk);
    void appendOutputData(const ServiceBytes& piece);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(MemoryBlockWrite, TARVO_MEMORY_BLOCK_WRITE_KEYS);

} // namespace tarvo::services
