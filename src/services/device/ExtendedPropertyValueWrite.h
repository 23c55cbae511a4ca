#pragma once

#include "services/device/ExtendedObjectKeys.h"

#define TARVO_EXTENDED_PROPERTY_VALUE_WRITE_KEYS(IN, OUT)                        \
    TARVO_EXTENDED_OBJECT_KEYS(IN)                                               \
    IN(NumberOfElements, Poco::UInt8, 0)                                         \
    IN(StartIndex, Poco::UInt16, 0)                                              \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{}) \
    IN(WriteUnconfirm, bool, false)                                              \
    OUT(ReturnCode, Poco::UInt8, 0)

namespace tarvo::services {

/// Writes elements of a property of an interface object of one device, the object given by its
/// type and instance. Confirmed (A_PropertyExtValue_WriteCon), it takes the device's
/// A_PropertyExtValue_WriteConRes for the object, property and start index written and reports
/// its return code; a code of 0x60 or above is the device's refusal (the class of 0xF1 to
/// 0xFE, NegativeResponseException 8206 otherwise). With "input.WriteUnconfirm"
/// (A_PropertyExtValue_WriteUnCon) it only sends and leaves "output.ReturnCode" as it was.
class ExtendedPropertyValueWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(ExtendedPropertyValueWrite, TARVO_EXTENDED_PROPERTY_VALUE_WRITE_KEYS)

    void run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance, Poco::UInt16 propertyId,
             Poco::UInt8 numberOfElements, Poco::UInt16 startIndex, const ServiceBytes& data, bool writeUnconfirm);

    /// The most elements an available APDU length n carries: min(n - 9, 15), 0 below 9.
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedPropertyValueWrite, TARVO_EXTENDED_PROPERTY_VALUE_WRITE_KEYS);

} // namespace tarvo::services
