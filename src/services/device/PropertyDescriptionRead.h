#pragma once

#include "services/device/DeviceServiceShape.h"

#define TARVO_PROPERTY_DESCRIPTION_READ_KEYS(IN, OUT) \
    IN(ObjectIndex, Poco::UInt8, 0)                   \
    IN(PropertyId, Poco::UInt8, 0)                    \
    IN(PropertyIndex, Poco::UInt8, 0)                 \
    OUT(ObjectIndex, Poco::UInt8, 0)                  \
    OUT(PropertyId, Poco::UInt8, 0)                   \
    OUT(PropertyIndex, Poco::UInt8, 0)                \
    OUT(WriteEnabled, bool, false)                    \
    OUT(Type, Poco::UInt8, 0)                         \
    OUT(MaxNumberOfElements, Poco::UInt16, 0)         \
    OUT(ReadLevel, Poco::UInt8, 0)                    \
    OUT(WriteLevel, Poco::UInt8, 0)

namespace tarvo::services {

/// Reads the description of a property of an interface object of one device
/// (A_PropertyDescription_Read, answered by A_PropertyDescription_Response): whether it is
/// writable, its type, its maximum number of elements and its access levels. The property is
/// named by its id, or by its index within the object when the id is 0; only the device's
/// answer for that object and property is taken. A maximum of 0 elements is the device's
/// answer that there is no such property (NegativeResponseException, 8206).
class PropertyDescriptionRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(PropertyDescriptionRead, TARVO_PROPERTY_DESCRIPTION_READ_KEYS)

    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 propertyIndex);
};

TARVO_DEVICE_SERVICE_VIEWS(PropertyDescriptionRead, TARVO_PROPERTY_DESCRIPTION_READ_KEYS);

} // namespace tarvo::services
