#pragma once

#include "services/device/ExtendedObjectKeys.h"

// The keys of both extended function-property services.
#define TARVO_EXTENDED_FUNCTION_PROPERTY_KEYS(IN, OUT)                           \
    TARVO_EXTENDED_OBJECT_KEYS(IN)                                               \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{}) \
    OUT(ReturnCode, Poco::UInt8, 0)                                              \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

// The members of both extended function-property services (they differ only in their request
// and in the text that refuses too much data).
#define TARVO_EXTENDED_FUNCTION_PROPERTY_SERVICE(CLS)                                                               \
    TARVO_DEVICE_SERVICE(CLS, TARVO_EXTENDED_FUNCTION_PROPERTY_KEYS)                                                \
                                                                                                                    \
    void run(unsigned short address, Poco::UInt16 objectType, Poco::UInt16 objectInstance, Poco::UInt16 propertyId, \
             const ::tarvo::services::ServiceBytes& data);                                                          \
                                                                                                                    \
    /** The most data octets an available APDU length n carries: n - 6, 0 below 6. */                               \
    static unsigned int getPossibileMaxNumber(unsigned int n);                                                      \
                                                                                                                    \
protected:                                                                                                          \
    void validateInputsImpl() override;

namespace tarvo::services {

/// Runs a function property of an interface object of one device, the object given by its type
/// and instance (A_FunctionPropertyExt_Command), and reports the device's
/// A_FunctionPropertyExt_State_Response for that object and property: its return code and its
/// data. A return code of 0x60 or above is the device's refusal (the class of 0xF1 to 0xFE,
/// NegativeResponseException 8206 otherwise), reported after both outputs are written. The
/// data may be empty.
class ExtendedFunctionPropertyCommand : public DeviceService
{
    TARVO_EXTENDED_FUNCTION_PROPERTY_SERVICE(ExtendedFunctionPropertyCommand)
};

TARVO_DEVICE_SERVICE_VIEWS(ExtendedFunctionPropertyCommand, TARVO_EXTENDED_FUNCTION_PROPERTY_KEYS);

} // namespace tarvo::services
