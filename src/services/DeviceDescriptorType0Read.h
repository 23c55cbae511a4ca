#pragma once

#include "services/DeviceService.h"
#include "services/ServiceKeys.h"

#define TARVO_DEVICE_DESCRIPTOR_TYPE0_READ_KEYS(IN, OUT) OUT(MaskVersion, Poco::UInt16, 0)

namespace tarvo::services {

/// Reads the device descriptor of type 0 (the mask version) of one device with
/// A_DeviceDescriptor_Read, and writes it to "output.MaskVersion". The device's descriptor
/// type 0x3F (no such descriptor) fails with NegativeResponseException (8206), any other type
/// but 0 and a descriptor of fewer than two octets with DeviceErrorException (8198).
class DeviceDescriptorType0Read : public DeviceService
{
    TARVO_SERVICE(DeviceDescriptorType0Read, DeviceService, TARVO_DEVICE_DESCRIPTOR_TYPE0_READ_KEYS)

    /// The descriptor type a device answers when it has no descriptor of the type asked.
    static constexpr unsigned char ErrorDescriptorType = 0x3F;

    /// Reads the descriptor of the device at `address`.
    void run(unsigned short address);
};

/// The views of a DeviceDescriptorType0Read: the device to read, and its mask version.
TARVO_SERVICE_VIEWS(DeviceDescriptorType0Read, TARVO_DEVICE_DESCRIPTOR_TYPE0_READ_KEYS,
                    ::tarvo::services::DeviceServiceInputView);

} // namespace tarvo::services
