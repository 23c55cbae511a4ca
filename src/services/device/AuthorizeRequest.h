#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_AUTHORIZE_REQUEST_KEYS(IN, OUT) \
    IN(Key, Poco::UInt32, 0)                  \
    OUT(Level, Poco::UInt8, 0)

namespace tarvo::services {

/// Presents a 32-bit key to one device (A_Authorize_Request) and reports the access level that
/// its A_Authorize_Response grants, whatever it is. The key travels in the clear, as the
/// application layer defines it; every dump of the telegram hides it.
class AuthorizeRequest : public DeviceService
{
    TARVO_DEVICE_SERVICE(AuthorizeRequest, TARVO_AUTHORIZE_REQUEST_KEYS)

    void run(unsigned short address, Poco::UInt32 key);
};

TARVO_DEVICE_SERVICE_VIEWS(AuthorizeRequest, TARVO_AUTHORIZE_REQUEST_KEYS);

} // namespace tarvo::services
