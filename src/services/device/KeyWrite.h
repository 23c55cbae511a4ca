#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_KEY_WRITE_KEYS(IN, OUT) \
    IN(Level, Poco::UInt8, 0)         \
    IN(Key, Poco::UInt32, 0)          \
    OUT(Level, Poco::UInt8, 0)

namespace tarvo::services {

/// Sets the key of one access level in one device (A_Key_Write) and checks the level its
/// A_Key_Response reports: 0xFF is the device's refusal (NegativeResponseException, 8206),
/// another level than the one written a DeviceErrorException (8198) "Access level mismatch".
/// The key travels in the clear, as the application layer defines it; every dump of the
/// telegram hides it.
class KeyWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(KeyWrite, TARVO_KEY_WRITE_KEYS)

    /// The level of an A_Key_Response that refuses the key.
    static constexpr Poco::UInt8 RefusedLevel = 0xFF;

    void run(unsigned short address, Poco::UInt8 level, Poco::UInt32 key);
};

TARVO_DEVICE_SERVICE_VIEWS(KeyWrite, TARVO_KEY_WRITE_KEYS);

} // namespace tarvo::services
