/*
 * Reads the type 0 and type 2 device descriptors and restarts devices in the two restart forms.
 * Each method gives operate its output pointers and a lambda that runs the service for one
 * individual address; results are copied out through the _Out class after run has returned. The
 * type 2 descriptor is returned as a C struct whose layout is pinned at compile time.
 */
#include "VanticServicePort.h"

#include "services/DeviceDescriptorType0Read.h"
#include "services/device/DeviceDescriptorType2Read.h"
#include "services/device/RestartDeviceType0.h"
#include "services/device/RestartDeviceType1.h"

#include <cstddef>
#include <cstdint>

using namespace tarvo::services;

// The last code starts at 20 and ends the struct at 22, so it has 2 bytes. Pinning the first and
// last channel fields catches a field that is inserted, removed or resized before either of them.
static_assert(sizeof(device_descriptor_type2_t) == 22 && alignof(device_descriptor_type2_t) == 2 &&
                  offsetof(device_descriptor_type2_t, channel_code_a) == 8 &&
                  offsetof(device_descriptor_type2_t, channel_count_d) == 18 &&
                  offsetof(device_descriptor_type2_t, channel_code_d) == 20,
              "device_descriptor_type2_t crosses the C boundary as 22 bytes");

int VanticServicePort::deviceDescriptorType0Read(uint16_t address, uint16_t* maskVersion)
{
    return operate<DeviceDescriptorType0Read>({{maskVersion, "mask version"}}, [&](DeviceDescriptorType0Read& service) {
        service.run(address);
        *maskVersion = DeviceDescriptorType0Read_Out(service).getMaskVersion();
    });
}

int VanticServicePort::deviceDescriptorType2Read(uint16_t address, device_descriptor_type2_t* descriptor)
{
    return operate<DeviceDescriptorType2Read>({{descriptor, "descriptor"}}, [&](DeviceDescriptorType2Read& service) {
        service.run(address);
        // The getters are read one after another straight into the caller's struct, so a field
        // added to the struct needs its own line here or it keeps the caller's old value.
        const DeviceDescriptorType2Read_Out out(service);
        // Field by field: the padding bytes stay as the caller has them.
        descriptor->manufacturer = out.getManufacturer();
        descriptor->application_id = out.getApplicationId();
        descriptor->application_version = out.getApplicationVersion();
        descriptor->management_profile = out.getManagementProfile();
        descriptor->channel_count_a = out.getChannelCountA();
        descriptor->channel_code_a = out.getChannelCodeA();
        descriptor->channel_count_b = out.getChannelCountB();
        descriptor->channel_code_b = out.getChannelCodeB();
        descriptor->channel_count_c = out.getChannelCountC();
        descriptor->channel_code_c = out.getChannelCodeC();
        descriptor->channel_count_d = out.getChannelCountD();
        descriptor->channel_code_d = out.getChannelCodeD();
    });
}

int VanticServicePort::restartDeviceType0(uint16_t address)
{
    // There is no output to fill, so the argument list is empty and the returned int is all the
    // caller learns.
    return operate<RestartDeviceType0>({}, [&](RestartDeviceType0& service) { service.run(address); });
}

int VanticServicePort::restartDeviceType1(uint16_t address, uint8_t eraseCode, uint8_t channelNumber,
                                          uint8_t* errorCode, uint16_t* processTime)
{
    return operate<RestartDeviceType1>(
        {{errorCode, "error code"}, {processTime, "process time"}}, [&](RestartDeviceType1& service) {
            // Both outputs exist only once run has returned, as they come from the service's
            // result.
            service.run(address, eraseCode, channelNumber);
            const RestartDeviceType1_Out out(service);
            *errorCode = out.getErrorCode();
            *processTime = out.getProcessTime();
        });
}
