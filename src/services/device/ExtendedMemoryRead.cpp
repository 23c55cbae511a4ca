/*
 * Fetches a block of octets from one device's memory. The public run() stores its arguments as
 * inputs and starts Service::run(); validateInputsImpl() checks those inputs and runImpl() turns
 * them into a request view. ExtendedMemoryExchange sends it and picks the matching answer, and the
 * lambda given to it fills the outputs.
 */
#include "services/device/ExtendedMemoryRead.h"

#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "services/device/ExtendedMemoryExchange.h"

namespace tarvo::services {

TARVO_IMPLEMENT_SERVICE_CONSTRUCTORS(ExtendedMemoryRead, DeviceService);

void ExtendedMemoryRead::run(unsigned short individualAddress, Poco::UInt32 address, Poco::UInt8 number)
{
    ExtendedMemoryRead_In in(*this);
    in.setIndividualAddress(individualAddress);
    in.setAddress(address);
    in.setNumber(number);
    Service::run();
}

unsigned int ExtendedMemoryRead::getPossibileMaxNumber(unsigned int n)
{
    return MemorySpace::Extended.readLimit(n);
}

void ExtendedMemoryRead::validateInputsImpl()
{
    DeviceService::validateInputsImpl();
    const ExtendedMemoryRead_In in(*this);
    MemorySpace::Extended.requireRange(ServiceTypeLabel, Address_In, in.getAddress(), in.getNumber());
    // The limit follows the APDU length available to this service, so the same count can pass for
    // one configuration and be refused for another.
    MemorySpace::Extended.requireReadCount(ServiceTypeLabel, Number_In, in.getNumber(),
                                           getPossibileMaxNumber(getAvailableApduLength()));
}

bool ExtendedMemoryRead::runImpl()
{
    const ExtendedMemoryRead_In in(*this);
    frame::knx::MemoryExtRead request;
    request.setAddress(in.getAddress());
    request.setNumber(in.getNumber());
    return ExtendedMemoryExchange::run<frame::knx::MemoryExtReadResponse>(
        *this, request, [out = ExtendedMemoryRead_Out(*this)](const frame::knx::MemoryExtReadResponse& answer) mutable {
            // The exchange calls this before it looks at the return code, so the outputs are
            // filled even when a negative code then ends the run with an exception.
            out.setReturnCode(answer.getReturnCode());
            out.setData(answer.getData().getVector());
        });
}

} // namespace tarvo::services
