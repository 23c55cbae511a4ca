#pragma once

#include "services/device/ExtendedObjectKeys.h"

#define TARVO_EXTENDED_PROPERTY_DESCRIPTION_READ_KEYS(IN, OUT) \
    TARVO_EXTENDED_OBJECT_KEYS(IN)                             \
    IN(PropertyIndex, Poco::UInt16, 0)                         \
    OUT(PropertyId, Poco::UInt16, 0)                           \
    OUT(PropertyIndex, Poco::UInt16, 0)                        \
    OUT(MainDPT, Poco::UInt16, 0)                              \
    OUT(SubDPT, Poco::UInt16, 0)                               \
    OUT(WriteEnabled, bool, false)                             \
    OUT(PDT, Poco::UInt8, 0)                                   \
    OUT(MaxNumberOfElements, Poco::UInt16, 0)                  \
    OUT(ReadLevel, Poco::UInt8, 0)                             \
    OUT(WriteLevel, Poco::UInt8, 0)

namespace tarvo::services {

/// Reads the description of a property of an interface object of one device, the object given
/// by its type and instance and the property by its id, or by its index when the id is 0
/// (A_PropertyExtDescription_Read, answered by A_PropertyExtDescription_Response): the
/// property's id and index, datapoint type, write permission, property datatype, maximum
/// number of elements and access levels. Only the device's description of the object and
/// property asked is taken; a maximum of 0 elements is the device's "no such property"
/// (NegativeResponseException, 8206).
class ExtendedPropertyDescriptionRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(ExtendedPropertyDescriptionRead, TARVO_EXTENDED_PROPERTY_DESCRIPTION_READ_KEYS)

    void run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance, Poco::UInt16 propertyId,
             Poco::UInt16 propertyIndex);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedPropertyDescriptionRead, TARVO_EXTENDED_PROPERTY_DESCRIPTION_READ_KEYS);

} // namespace tarvo::services
