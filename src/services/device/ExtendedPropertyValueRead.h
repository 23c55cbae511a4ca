#pragma once

#include "services/device/ExtendedObjectKeys.h"

#define TARVO_EXTENDED_PROPERTY_VALUE_READ_KEYS(IN, OUT) \
    TARVO_EXTENDED_OBJECT_KEYS(IN)                       \
    IN(NumberOfElements, Poco::UInt8, 0)                 \
    IN(StartIndex, Poco::UInt16, 0)                      \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

namespace tarvo::services {

/// Reads elements of a property of an interface object of one device, the object given by its
/// type and instance (A_PropertyExtValue_Read, answered by A_PropertyExtValue_Response):
/// "input.NumberOfElements" elements from "input.StartIndex". Only the device's answer for the
/// object, property and start index asked is taken, with however many elements it holds. An
/// answer with 0 elements is the device's refusal: its first data octet is the return code
/// (the class of 0xF1 to 0xFE, NegativeResponseException 8206 for any other code or none).
class ExtendedPropertyValueRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(ExtendedPropertyValueRead, TARVO_EXTENDED_PROPERTY_VALUE_READ_KEYS)

    void run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance, Poco::UInt16 propertyId,
             Poco::UInt8 numberOfElements, Poco::UInt16 startIndex);

    /// The most elements an available APDU length n carries: min(n - 9, 255), 0 below 9.
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedPropertyValueRead, TARVO_EXTENDED_PROPERTY_VALUE_READ_KEYS);

} // namespace tarvo::services
