#pragma once

#include "frame/knxnetip/DIB.h"

#include <string>
#include <vector>

namespace tarvo::frame::knxnetip {

/// The device information DIB (description type 1) of search and description responses.
/// Medium, status and addresses are plain numbers; the friendly name is taken octet for octet
/// (no character-set conversion). Its decoded form shows the DIB keys first.
class DeviceInformationDIB final : public FrameView<DeviceInformationDIB, DIB>
{
    using View = FrameView<DeviceInformationDIB, DIB>;

public:
    static constexpr std::size_t FriendlyNameLength = 30;
    static constexpr FieldDescriptor Medium = u8("medium", 2);
    static constexpr FieldDescriptor DeviceStatus = u8("device_status", 3);
    static constexpr FieldDescriptor IndividualAddress = u16("individual_address", 4);
    static constexpr FieldDescriptor ProjectInstallationId = u16("project_installation_id", 6);
    static constexpr FieldDescriptor SerialNumber = block("serial_number", 8, 6);
    static constexpr FieldDescriptor RoutingMulticastAddress = bits("routing_multicast_address", 14, 7, 32);
    static constexpr FieldDescriptor Mac = block("mac", 18, 6);
    static constexpr FieldDescriptor DeviceFriendlyName = text("device_friendly_name", 24, FriendlyNameLength);
    static constexpr FieldDescriptor Fields[] = {
        StructureLength, DescriptionTypeCode, DescriptionData, Medium, DeviceStatus, IndividualAddress,
        ProjectInstallationId, SerialNumber, RoutingMulticastAddress, Mac, DeviceFriendlyName};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 54}, {DescriptionTypeCode, 1}};
    /// The static form takes the device fields only, none of the DIB keys.
    static constexpr std::size_t StaticFormFrom = DIB::Descriptor.fieldCount;
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DeviceInformationDIB", Protocol, ApciForm::None, 0, 54, Fields, Defaults);

    using View::View;

    std::uint8_t getMedium() const { return readField<Medium>(); }
    void setMedium(std::uint8_t medium) { writeField<Medium>(medium); }
    std::uint8_t getDeviceStatus() const { return readField<DeviceStatus>(); }
    void setDeviceStatus(std::uint8_t status) { writeField<DeviceStatus>(status); }
    std::uint16_t getIndividualAddress() const { return readField<IndividualAddress>(); }
    void setIndividualAddress(std::uint16_t address) { writeField<IndividualAddress>(address); }
    std::uint16_t getProjectInstallationId() const { return readField<ProjectInstallationId>(); }
    void setProjectInstallationId(std::uint16_t id) { writeField<ProjectInstallationId>(id); }
    std::uint32_t getRoutingMulticastAddress() const { return readField<RoutingMulticastAddress>(); }
    void setRoutingMulticastAddress(std::uint32_t address) { writeField<RoutingMulticastAddress>(address); }

    std::vector<std::uint8_t> getSerialNumber() const { return readBytes<SerialNumber>().getVector(); }
    /// The first 6 octets; an empty vector writes nothing, 1 to 5 octets throw BufferTooSmallException.
    void setSerialNumber(const std::vector<std::uint8_t>& serial) { writeSixOctets<SerialNumber>(serial); }
    std::vector<std::uint8_t> getMAC() const { return readBytes<Mac>().getVector(); }
    /// As setSerialNumber.
    void setMAC(const std::vector<std::uint8_t>& mac) { writeSixOctets<Mac>(mac); }

    /// The name's octets up to the first zero octet (all 30 when there is none).
    std::string getDeviceFriendlyName() const { return readText<DeviceFriendlyName>(); }
    /// The name's octets cut to 30, followed by zero octets.
    void setDeviceFriendlyName(const std::string& name) { writeText<DeviceFriendlyName>(name); }

private:
    template <const FieldDescriptor& Field>
    void writeSixOctets(const std::vector<std::uint8_t>& octets)
    {
        if (!octets.empty())
            writeBytes<Field>(Buffer(octets));
    }
};

} // namespace tarvo::frame::knxnetip
