#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_LOAD_STATE_WRITE_KEYS(IN, OUT)                                                   \
    IN(ObjectIndex, Poco::UInt8, 0)                                                            \
    IN(LoadEvent, Poco::UInt8, 0)                                                              \
    IN(AdditionalInformation, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes(9, 0)) \
    OUT(LoadState, Poco::UInt8, 0)

namespace tarvo::services {

/// Writes a load event to the load state control property (property id 5, one element of ten
/// octets at start index 1) of one interface object of a device, through a PropertyValueWrite
/// made from this service: the event, the additional information (at most 9 octets) and octets
/// 0x00 up to ten. The device's answer, one octet, is the load state afterwards; its octets are
/// not compared with those written. An answer of another size fails with DeviceErrorException
/// (8198, "Expected data size is 1 (PID_LOAD_STATE_CONTROL, PDT_CONTROL)").
class LoadStateWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(LoadStateWrite, TARVO_LOAD_STATE_WRITE_KEYS)

    /// The size of the element written, event included.
    static constexpr std::size_t ControlSize = 10;

    void run(unsigned short individualAddress, Poco::UInt8 objectIndex, Poco::UInt8 loadEvent,
             const ServiceBytes& additionalInformation);

    /// Runs the inner write; the load state octet of the answer.
    Poco::UInt8 writeLoadState();

protected:
    /// At most 9 octets of additional information ("input.AdditionalInformation").
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(LoadStateWrite, TARVO_LOAD_STATE_WRITE_KEYS);

} // namespace tarvo::services
