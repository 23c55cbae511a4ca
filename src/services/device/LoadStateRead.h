#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_LOAD_STATE_READ_KEYS(IN, OUT) \
    IN(ObjectIndex, Poco::UInt8, 0)         \
    OUT(LoadState, Poco::UInt8, 0)

namespace tarvo::services {

/// Reads the load state of one interface object of a device: the one octet of its load state
/// control property (property id 5, one element at start index 1), read by a PropertyValueRead
/// made from this service. An answer of another size fails with DeviceErrorException (8198,
/// "Expected data size is 1 (PID_LOAD_STATE_CONTROL, PDT_CONTROL)"); the errors of the read
/// pass as they are.
class LoadStateRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(LoadStateRead, TARVO_LOAD_STATE_READ_KEYS)

    /// The property id of the load state control.
    static constexpr Poco::UInt8 LoadStateControl = 5;
    /// The kind of the octet in the text of a wrong size.
    static constexpr const char* LoadStateKind = "PID_LOAD_STATE_CONTROL, PDT_CONTROL";

    void run(unsigned short individualAddress, Poco::UInt8 objectIndex);

    /// Runs the inner read; the load state octet.
    Poco::UInt8 readLoadState();
};

TARVO_DEVICE_SERVICE_VIEWS(LoadStateRead, TARVO_LOAD_STATE_READ_KEYS);

} // namespace tarvo::services
