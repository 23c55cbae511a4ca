#pragma once

#include "services/device/DeviceServiceShape.h"

// The keys of both function-property services.
#define TARVO_FUNCTION_PROPERTY_KEYS(IN, OUT)                                     \
    IN(ObjectIndex, Poco::UInt8, 0)                                               \
    IN(PropertyId, Poco::UInt8, 1)                                                \
    IN(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{0}) \
    OUT(ObjectIndex, Poco::UInt8, 0)                                              \
    OUT(PropertyId, Poco::UInt8, 0)                                               \
    OUT(ReturnCode, Poco::UInt8, 0)                                               \
    OUT(Data, ::tarvo::services::ServiceBytes, ::tarvo::services::ServiceBytes{})

// The members of both function-property services (they differ only in their request and in
// whether its data may be empty).
#define TARVO_FUNCTION_PROPERTY_SERVICE(CLS)                                                                      \
    TARVO_DEVICE_SERVICE(CLS, TARVO_FUNCTION_PROPERTY_KEYS)                                                       \
                                                                                                                  \
    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId,                             \
             const ::tarvo::services::ServiceBytes& data);                                                        \
    /** The same with the one data octet `value`. */                                                              \
    void run(unsigned short address, Poco::UInt8 objectIndex, Poco::UInt8 propertyId, Poco::UInt8 value);         \
                                                                                                                  \
    /** The most data octets an available APDU length n carries: n - 3, 0 below 3. */                             \
    static unsigned int getPossibileMaxNumber(unsigned int n);                                                    \
                                                                                                                  \
protected:                                                                                                        \
    void validateInputsImpl() override;

namespace tarvo::services {

/// Runs a function property of an interface object of one device (A_FunctionPropertyCommand)
/// and reports the device's A_FunctionPropertyState_Response for that object and property:
/// its return code, reported as it is, and its data. An answer without return code is the
/// device's refusal (NegativeResponseException, 8206). The data may be empty.
class FunctionPropertyCommand : public DeviceService
{
    TARVO_FUNCTION_PROPERTY_SERVICE(FunctionPropertyCommand)
};

TARVO_DEVICE_SERVICE_VIEWS(FunctionPropertyCommand, TARVO_FUNCTION_PROPERTY_KEYS);

} // namespace tarvo::services
