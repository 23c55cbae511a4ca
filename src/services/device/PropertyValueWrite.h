#pragma once

#include "services/device/PropertyValueRead.h"

#define TARVO_PROPERTY_VALUE_WRITE_KEYS(IN, OUT)                                    \
    TARVO_PROPERTY_VALUE_INPUT_KEYS(IN)                                             \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{0})   \
    IN(VerifyResponseData, bool, true)                                              \
    TARVO_PROPERTY_VALUE_OUTPUT_KEYS(OUT)

namespace tarvo::services {

/// Writes elements of a property of an interface object of one device (A_PropertyValue_Write)
/// and takes the device's A_PropertyValue_Response for the object index, property id and
/// start index written. An answer with 0 elements is the device's refusal (8206); with
/// "input.VerifyResponseData" the returned elements must equal those written (8198).
class PropertyValueWrite : public DeviceService
{
    TARVO_DEVICE_SERVICE(PropertyValueWrite, TARVO_PROPERTY_VALUE_WRITE_KEYS)

    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 numberOfElements,
             Poco::UInt16 startIndex, const ServiceBytes& data, bool verifyResponseData);
    /// The same with the one data octet `value`.
    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 numberOfElements,
             Poco::UInt16 startIndex, Poco::UInt8 value, bool verifyResponseData);

    /// The most elements an available APDU length n carries: min(n - 5, 15), 0 below 5.
    static unsigned int getPossibileMaxNumber(unsigned int n);

protected:
    void validateInputsImpl() override;
};

TARVO_DEVICE_SERVICE_VIEWS(PropertyValueWrite, TARVO_PROPERTY_VALUE_WRITE_KEYS);

} // namespace tarvo::services
