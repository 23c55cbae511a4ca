/*
 * Splits a block into chunks that each fit one request and writes them in ascending address order.
 * run stores its arguments as inputs and enters Service::run; validateInputsImpl checks the block
 * as a whole, and runImpl walks it with an offset that gives each chunk's address and first octet.
 * writeMemory writes one chunk and passes what it reports to appendOutputData, so the Data output
 * grows across the steps and has to be emptied before the first one.
 */
#include "services/device/MemoryBlockWrite.h"

#include "services/ServicesException.h"
#include "services/device/MemoryBlockChunks.h"

#include <fmt/format.h>

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(MemoryBlockWrite, DeviceService);

// Sets four inputs only: UseExtended and the two verification switches keep the values they had
// before the call.
void MemoryBlockWrite::run(unsigned short individualAddress, Poco::UInt32 address, const ServiceBytes& data,
                           bool deviceSupportsVerifyMode)
{
    MemoryBlockWrite_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setData(data);
    in.setDeviceSupportsVerifyMode(deviceSupportsVerifyMode);
    Service::run();
}

void MemoryBlockWrite::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const MemoryBlockWrite_In in(*this);
    const bool extended = in.getUseExtended();
    MemoryBlockChunks::requireStart(ServiceTypeLabel, Address_In, in.getAddress(), extended);
    const std::size_t size = in.getData().size();
    // Without this check the loop in runImpl would have no pass and an empty block would count as
    // written.
    if (size == 0)
        throw InvalidInputParameterException(fmt::format("{}: {} is empty", ServiceTypeLabel, Data_In));
    MemoryBlockChunks::requireEnd(ServiceTypeLabel, Data_In, "data.size", in.getAddress(), size, extended);
}

bool MemoryBlockWrite::runImpl()
{
    const MemoryBlockWrite_In in(*this);
    const ServiceBytes data = in.getData();
    const bool extended = in.getUseExtended();
    const auto total = static_cast<int>(data.size());
    // This run's pieces only.
    MemoryBlockWrite_Out(*this).setData({});
    onProgressEvent(0, total, 0);
    for (std::size_t offset = 0; offset < data.size();)
    {
        const Poco::UInt32 address = in.getAddress() + static_cast<Poco::UInt32>(offset);
        // Space and limit are worked out anew for each chunk, as a block can cross 0x10000. With
        // 40 octets from 0xFFF0 at an APDU length of 15, the chunks are 12 and 4 octets through
        // Memory, then 11, 11 and 2 through User.
        const MemorySpace& space = MemorySpace::forChunk(extended, address);
        // A limit of 0 (no room in the APDU) fails in the chunk's own checks.
        const std::uint32_t size =
            space.chunkSize(address, space.writeLimit(getAvailableApduLength()), data.size() - offset);
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(offset);
        // The loop relies on this call throwing for an empty chunk, because offset would not move.
        writeMemory(extended, address, ServiceBytes(first, first + size));
        offset += size;
        onProgressEvent(0, total, static_cast<int>(offset));
    }
    onProgressEvent(0, total, total);
    return true;
}

void MemoryBlockWrite::writeMemory(bool useExtended, Poco::UInt32 address, const ServiceBytes& chunk)
{
    const MemoryBlockWrite_In in(*this);
    appendOutputData(MemoryBlockChunks::write(*this, useExtended, address, chunk, in.getDeviceSupportsVerifyMode(),
                                              in.getVerifyResponseData()));
}

void MemoryBlockWrite::appendOutputData(const ServiceBytes& piece)
{
    MemoryBlockWrite_Out out(*this);
    // This is a copy, so the piece counts only once setData stores it back.
    ServiceBytes data = out.getData();
    data.insert(data.end(), piece.begin(), piece.end());
    out.setData(data);
}

} // namespace tarvo::services
