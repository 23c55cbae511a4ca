#pragma once

#include "services/device/DeviceServiceShape.h"

// The keys that the property-value read and write share: the property asked for, and what
// the device answers.
#define TARVO_PROPERTY_VALUE_INPUT_KEYS(IN) \
    IN(ObjectIndex, Poco::UInt8, 0)         \
    IN(PropertyId, Poco::UInt8, 1)          \
    IN(NumberOfElements, Poco::UInt8, 1)    \
    IN(StartIndex, Poco::UInt16, 0)
#define TARVO_PROPERTY_VALUE_OUTPUT_KEYS(OUT) \
    OUT(ObjectIndex, Poco::UInt8, 0)          \
    OUT(PropertyId, Poco::UInt8, 0)           \
    OUT(NumberOfElements, Poco::UInt8, 0)     \
    OUT(StartIndex, Poco::UInt16, 0)          \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

#define TARVO_PROPERTY_VALUE_READ_KEYS(IN, OUT) \
    TARVO_PROPERTY_VALUE_INPUT_KEYS(IN)         \
    TARVO_PROPERTY_VALUE_OUTPUT_KEYS(OUT)

namespace tarvo::services {

/// Reads elements of a property of an interface object of one device (A_PropertyValue_Read,
/// answered by A_PropertyValue_Response): "input.NumberOfElements" elements from
/// "input.StartIndex" (element 0 holds the current number of elements). Only an answer of the
/// device for the object index, property id and start index asked is taken. An answer with 0
/// elements is the device's refusal (NegativeResponseException, 8206).
class PropertyValueRead : public DeviceService
{
    TARVO_DEVICE_SERVICE(PropertyValueRead, TARVO_PROPERTY_VALUE_READ_KEYS)

    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 numberOfElements,
             Poco::UInt16 startIndex);

    /// The most elements an available APDU length n carries: min(n - 5, 15), 0 below 5.
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(PropertyValueRead, TARVO_PROPERTY_VALUE_READ_KEYS);

} // namespace tarvo::services
