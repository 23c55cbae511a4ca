#pragma once

#include "services/DeviceService.h"

namespace tarvo::services {

/// Reads the device descriptor of type 0 (the mask version) of one device with
/// A_DeviceDescriptor_Read, and writes it to "output.MaskVersion". The device's descriptor
/// type 0x3F (no such descriptor) fails with NegativeResponseException (8206), any other type
/// but 0 and a descriptor of fewer than two octets with DeviceErrorException (8198).
class DeviceDescriptorType0Read : public DeviceService
{
public:
    static const std::string ServiceTypeLabel;
    static const std::string MaskVersion_Out;

    /// The descriptor type a device answers when it has no descriptor of the type asked.
    static constexpr unsigned char ErrorDescriptorType = 0x3F;

    TARVO_DECLARE_SERVICE_CONSTRUCTORS(DeviceDescriptorType0Read);

    using DeviceService::run;
    /// Reads the descriptor of the device at `address`.
    void run(unsigned short address);

protected:
    bool runImpl() override;

private:
    void setProperties();
};

/// The inputs of a DeviceDescriptorType0Read.
class DeviceDescriptorType0Read_In
{
public:
    explicit DeviceDescriptorType0Read_In(DeviceDescriptorType0Read& service);

    void setIndividualAddress(unsigned short address);
    unsigned short getIndividualAddress() const;

private:
    DeviceDescriptorType0Read& _service;
};

/// The outputs of a DeviceDescriptorType0Read.
class DeviceDescriptorType0Read_Out
{
public:
    explicit DeviceDescriptorType0Read_Out(DeviceDescriptorType0Read& service);

    void setMaskVersion(unsigned short version);
    unsigned short getMaskVersion() const;

private:
    DeviceDescriptorType0Read& _service;
};

} // namespace tarvo::services
