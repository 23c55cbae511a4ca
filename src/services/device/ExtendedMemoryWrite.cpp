/*
 * Stores a block of octets in one device's memory and reports the device's return code. The public
 * run() puts its arguments into the inputs and starts Service::run(); validateInputsImpl() bounds
 * address and size, and runImpl() relies on those bounds when it fills the request view. Sending,
 * matching the answer and raising the negative-response exception are left to
 * ExtendedMemoryExchange.
 */
#include "services/device/ExtendedMemoryWrite.h"

#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/MemoryExtWriteResponse.h"
#include "services/device/ExtendedMemoryExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ExtendedMemoryWrite, DeviceService);

void ExtendedMemoryWrite::run(unsigned short individualAddress, Poco::UInt32 address, const ServiceBytes& data)
{
    ExtendedMemoryWrite_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setData(data);
    Service::run();
}

unsigned int ExtendedMemoryWrite::getPossibileMaxNumber(unsigned int n)
{
    return MemorySpace::Extended.writeLimit(n);
}

void ExtendedMemoryWrite::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const ExtendedMemoryWrite_In in(*this);
    const std::size_t size = in.getData().size();
    // The range check needs the data size as well as the address, because the end of the block
    // counts too.
    MemorySpace::Extended.requireRange(ServiceTypeLabel, Address_In, in.getAddress(), size);
    MemorySpace::Extended.requireWriteSize(ServiceTypeLabel, Data_In, size,
                                           getPossibileMaxNumber(getAvailableApduLength()));
}

bool ExtendedMemoryWrite::runImpl()
{
    const ExtendedMemoryWrite_In in(*this);
    const ServiceBytes data = in.getData();
    frame::knx::MemoryExtWrite request;
    request.setAddress(in.getAddress());
    // The cast keeps only the low eight bits: 256 octets would be announced as 0. The size check
    // in validateInputsImpl() has to keep the limit at 255 or below.
    request.setNumber(static_cast<std::uint8_t>(data.size()));
    request.setData(frame::Buffer(data));
    return ExtendedMemoryExchange::run<frame::knx::MemoryExtWriteResponse>(
        *this, request, [out = ExtendedMemoryWrite_Out(*this)](const frame::knx::MemoryExtWriteResponse& answer) mutable {
            // Set before the exchange judges the code, so a refused write still leaves its code in
            // the output.
            out.setReturnCode(answer.getReturnCode());
        });
}

} // namespace tarvo::services
