#pragma once

#include "services/device/DeviceServiceShape.h"

// The first keys of every service that addresses an interface object by its type and instance:
// the device (no usable default: 0 until the caller sets one), the object and the property or
// function. Instance and id are 12-bit fields on the wire.
#define TARVO_EXTENDED_OBJECT_KEYS(IN)     \
    IN(IndividualAddress, Poco::UInt16, 0) \
    IN(ObjectType, Poco::UInt16, 0)        \
    IN(ObjectInstance, Poco::UInt16, 0)    \
    IN(PropertyId, Poco::UInt16, 0)
