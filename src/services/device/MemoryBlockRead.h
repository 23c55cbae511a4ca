#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_MEMORY_BLOCK_READ_KEYS(IN, OUT) \
    IN(Address, Poco::UInt32, 0)              \
    IN(Number, Poco::UInt32, 1)               \
    IN(UseExtended, bool, false)              \
    OUT(Address, Poco::UInt32, 0)             \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

namespace tarvo::services {

/// Reads a block of "input.Number" octets of one device's memory from "input.Address", chunk by
/// chunk, each chunk as large as one request may be: with "input.UseExtended" through
/// ExtendedMemoryRead, otherwise through MemoryRead below 0x10000 (a chunk there ends at 0xFFFF)
/// and UserMemoryRead from there on. The result ("output.Address", "output.Data") is the first
/// contiguous run of readable octets: a chunk the device refuses, or answers with fewer octets
/// than asked, is read octet by octet; refused octets in front of the run are skipped, and the
/// first refused octet after it ends the read. Octets past the count of an answer are not
/// taken. A block of which nothing is readable gives no octets and address 0. Any other failure
/// of a chunk ends the read: the outputs then hold what was read, and the failure is raised.
///
/// The block ends by the top of its space (0x100000, with the extended services 0x1000000).
/// Every chunk runs on a service made from this one (its port and "input." keys).
class MemoryBlockRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(MemoryBlockRead, TARVO_MEMORY_BLOCK_READ_KEYS)

    /// The octets read so far in one run.
    struct State
    {
        ServiceBytes data;
        /// The address of the first octet read; 0 while none is.
        Poco::UInt32 address = 0;
        bool collected = false;
    };

    void run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt32 number);

    /// 0xFFFFFF with the extended services, 0xFFFFF without.
    static Poco::UInt32 getMaxStartAddress(bool useExtended);

    // The steps of a run.
    /// The octets one chunk's read answered (none when the device refused it).
    ServiceBytes readMemory(bool useExtended, Poco::UInt32 address, Poco::UInt8 count);
    /// Reads `count` octets into the state; false when the device refused them or answered fewer.
    bool readMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt8 count, State& state);
    bool readSingleMemory(bool useExtended, Poco::UInt32 address, State& state);
    /// The chunk octet by octet; false when an octet fails after octets were read (the end).
    bool readFragmentaryMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt8 count, State& state);
    void readWholeMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt32 number, State& state);

protected:
    void validateInputsImpl() override;

private:
    void writeOutputs(const State& state);
};

TARVO_DEVICE_SERVICE_VIEWS(MemoryBlockRead, TARVO_MEMORY_BLOCK_READ_KEYS);

} // namespace tarvo::services
