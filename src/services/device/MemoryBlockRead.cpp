/*
 * Reads a memory block in chunks and gathers the first contiguous readable run in a State that
 * lives for one runImpl() call. readWholeMemoryBlock() walks the address range and tries each
 * chunk whole through readMemoryBlock(); when that yields too little, readFragmentaryMemoryBlock()
 * retries it in single octets. Both paths append through readMemoryBlock(), so the rule for what
 * counts as read stands in one place. The outputs are written once, at the end or just before a
 * failure is passed on.
 */
#include "services/device/MemoryBlockRead.h"

#include "services/ServicesException.h"
#include "services/device/MemoryBlockChunks.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::services {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.services.MemoryBlockRead");
    return instance;
}

} // namespace

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryBlockRead, DeviceService);

void MemoryBlockRead::run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt32 number)
{
    MemoryBlockRead_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setNumber(number);
    Service::run();
}

Poco::UInt32 MemoryBlockRead::getMaxStartAddress(bool useExtended)
{
    return MemoryBlockChunks::highestAddress(useExtended);
}

void MemoryBlockRead::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const MemoryBlockRead_In in(*this);
    const bool extended = in.getUseExtended();
    MemoryBlockChunks::requireStart(ServiceTypeLabel, Address_In, in.getAddress(), extended);
    // Needs its own check, because a count of 0 would pass the end check below and the read loop
    // would then finish without sending anything.
    if (in.getNumber() == 0)
        throw InvalidInputParameterException(
            fmt::format("{}: {} is too short min is 1 (number={})", ServiceTypeLabel, Number_In, in.getNumber()));
    MemoryBlockChunks::requireEnd(ServiceTypeLabel, Number_In, "number", in.getAddress(), in.getNumber(), extended);
}

bool MemoryBlockRead::runImpl()
{
    const MemoryBlockRead_In in(*this);
    State state;
    try
    {
        readWholeMemoryBlock(in.getUseExtended(), in.getAddress(), in.getNumber(), state);
    }
    catch (const Poco::Exception&)
    {
        // The state is local to this call, so what was read so far has to reach the outputs before
        // the exception leaves.
        writeOutputs(state);
        throw;
    }
    writeOutputs(state);
    return true;
}

// Splits at the border of the spaces as well as at the request limit. If both spaces allowed 12
// octets, 32 octets from 0xFFF0 would go as 12 at 0xFFF0, 4 at 0xFFFC, 12 at 0x10000 and 4 at
// 0x1000C.
void MemoryBlockRead::readWholeMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt32 number, State& state)
{
    const std::uint64_t end = std::uint64_t{address} + number;
    std::uint64_t remaining = number;
    for (Poco::UInt32 chunk = address; chunk < end;)
    {
        const MemorySpace& space = MemorySpace::forChunk(useExtended, chunk);
        // A limit of 0 (no room in the APDU) fails in the chunk's own checks.
        const auto count =
            static_cast<Poco::UInt8>(space.chunkSize(chunk, space.readLimit(getAvailableApduLength()), remaining));
        if (!readMemoryBlock(useExtended, chunk, count, state))
        {
            if (logger().debug())
                logger().debug(fmt::format("{} octets at {:#x} not read at once, now octet by octet", count, chunk));
            // One octet that fails after octets were read ends the run as well.
            const bool goesOn = count > 1 ? readFragmentaryMemoryBlock(useExtended, chunk, count, state)
                                          : !state.collected;
            if (!goesOn)
                return;
        }
        // Also reached when nothing in the chunk was readable and no run has begun, so the search
        // moves on to the next chunk.
        chunk += count;
        remaining -= count;
    }
}

ServiceBytes MemoryBlockRead::readMemory(bool useExtended, Poco::UInt32 address, Poco::UInt8 count)
{
    return MemoryBlockChunks::read(*this, useExtended, address, count);
}

bool MemoryBlockRead::readMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt8 count, State& state)
{
    ServiceBytes octets = readMemory(useExtended, address, count);
    // Fewer octets than asked are not known to lie where they would be appended.
    if (octets.empty() || octets.size() < count)
        return false;
    octets.resize(count);
    // Only the first successful read fixes the start address. Later octets can simply be appended,
    // because the callers stop at the first gap once `collected` is set.
    if (!state.collected)
    {
        state.address = address;
        state.collected = true;
    }
    state.data.insert(state.data.end(), octets.begin(), octets.end());
    return true;
}

bool MemoryBlockRead::readSingleMemory(bool useExtended, Poco::UInt32 address, State& state)
{
    return readMemoryBlock(useExtended, address, 1, state);
}

// For four octets at 0x100 of which only 0x102 is readable, the first two are skipped, 0x102
// starts the run and 0x103 ends it with false. If all four are refused and nothing was collected
// before, the result is true and the block goes on.
bool MemoryBlockRead::readFragmentaryMemoryBlock(bool useExtended, Poco::UInt32 address, Poco::UInt8 count,
                                                 State& state)
{
    for (Poco::UInt32 octet = address; octet < address + count; ++octet)
    {
        if (!readSingleMemory(useExtended, octet, state) && state.collected)
            return false;
    }
    return true;
}

void MemoryBlockRead::writeOutputs(const State& state)
{
    MemoryBlockRead_Out out(*this);
    out.setAddress(state.address);
    out.setData(state.data);
}

} // namespace tarvo::services
