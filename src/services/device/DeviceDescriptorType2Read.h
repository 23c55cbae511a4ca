#pragma once

#include "services/device/DeviceServiceShape.h"

// The four channel entries of the descriptor: count and code each.
#define TARVO_DEVICE_DESCRIPTOR_CHANNEL_KEYS(OUT, Letter) \
    OUT(ChannelCount##Letter, Poco::UInt8, 0)             \
    OUT(ChannelCode##Letter, Poco::UInt16, 0)

#define TARVO_DEVICE_DESCRIPTOR_TYPE2_READ_KEYS(IN, OUT) \
    OUT(Manufacturer, Poco::UInt16, 0)                   \
    OUT(ApplicationId, Poco::UInt16, 0)                  \
    OUT(ApplicationVersion, Poco::UInt8, 0)              \
    OUT(ManagementProfile, Poco::UInt8, 0)               \
    TARVO_DEVICE_DESCRIPTOR_CHANNEL_KEYS(OUT, A)         \
    TARVO_DEVICE_DESCRIPTOR_CHANNEL_KEYS(OUT, B)         \
    TARVO_DEVICE_DESCRIPTOR_CHANNEL_KEYS(OUT, C)         \
    TARVO_DEVICE_DESCRIPTOR_CHANNEL_KEYS(OUT, D)

namespace tarvo::services {

/// Reads the device descriptor of type 2 of one device (A_DeviceDescriptor_Read, descriptor
/// type 2): manufacturer, application id and version, management profile (the high nibble of
/// its octet) and four channel entries. The device's descriptor type 0x3F fails with
/// NegativeResponseException (8206, "Get DeviceDescriptorType::Error"), any other type but 2
/// with DeviceErrorException (8198, "DeviceDescriptorType mismatch"), a descriptor of fewer
/// than 14 octets with 8198 "DeviceDescriptor is invalid"; octets after the fourteenth are
/// ignored. The outputs are written only when every check passed.
class DeviceDescriptorType2Read : public DeviceService
{
    TARVO_DEVICE_SERVICE(DeviceDescriptorType2Read, TARVO_DEVICE_DESCRIPTOR_TYPE2_READ_KEYS)

    void run(unsigned short individualAddress);
};

TARVO_DEVICE_SERVICE_VIEWS(DeviceDescriptorType2Read, TARVO_DEVICE_DESCRIPTOR_TYPE2_READ_KEYS);

} // namespace tarvo::services
