#pragma once

#include "frame/ip/IpStructure.h"

#include <string>
#include <vector>

namespace tarvo::frame::ip {

/// The device information DIB (description type 1) of search and description responses. Medium,
/// status and addresses are plain numbers; the friendly name is taken octet for octet (no
/// character-set conversion).
class DeviceInformationDIB final : public LengthLedStructure<DeviceInformationDIB>
{
public:
    static constexpr FieldDescriptor DescriptionTypeCode = u8("description_type_code", 1);
    static constexpr FieldDescriptor Medium = u8("medium", 2);
    static constexpr FieldDescriptor DeviceStatus = u8("device_status", 3);
    static constexpr FieldDescriptor IndividualAddress = u16("individual_address", 4);
    static constexpr FieldDescriptor ProjectInstallationId = u16("project_installation_id", 6);
    static constexpr FieldDescriptor SerialNumber = block("serial_number", 8, 6);
    static constexpr FieldDescriptor RoutingMulticastAddress = bits("routing_multicast_address", 14, 7, 32);
    static constexpr FieldDescriptor MAC = block("mac", 18, 6);
    static constexpr FieldDescriptor DeviceFriendlyName = text("device_friendly_name", 24, 30);
    static constexpr FieldDescriptor Fields[] = {
        StructureLength, DescriptionTypeCode,     Medium,  DeviceStatus, IndividualAddress,
        ProjectInstallationId, SerialNumber, RoutingMulticastAddress, MAC, DeviceFriendlyName};
    static constexpr FieldDefault Defaults[] = {{StructureLength, 54}, {DescriptionTypeCode, 1}};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("DeviceInformationDIB", StructureProtocol, ApciForm::None, 0, 54, Fields, Defaults);

    using LengthLedStructure::LengthLedStructure;

    TARVO_IP_NUMBER_ACCESSORS(DescriptionTypeCode)
    TARVO_IP_NUMBER_ACCESSORS(Medium)
    TARVO_IP_NUMBER_ACCESSORS(DeviceStatus)
    TARVO_IP_NUMBER_ACCESSORS(IndividualAddress)
    TARVO_IP_NUMBER_ACCESSORS(ProjectInstallationId)
    TARVO_IP_NUMBER_ACCESSORS(RoutingMulticastAddress)

    std::vector<std::uint8_t> getSerialNumber() const { return readBytes<SerialNumber>().getVector(); }
    /// The first 6 octets; an empty vector writes nothing, 1 to 5 octets throw BufferTooSmallException.
    void setSerialNumber(const std::vector<std::uint8_t>& serial) { writeSixOctets<SerialNumber>(serial); }
    std::vector<std::uint8_t> getMAC() const { return readBytes<MAC>().getVector(); }
    /// As setSerialNumber.
    void setMAC(const std::vector<std::uint8_t>& mac) { writeSixOctets<MAC>(mac); }

    /// Octets 24 to 53 up to the first zero octet (all 30 when none is zero).
    std::string getDeviceFriendlyName() const { return readText<DeviceFriendlyName>(); }
    /// The name's first 30 octets, then zero octets up to 30: a name of 30 octets or more keeps
    /// no terminating zero.
    void setDeviceFriendlyName(const std::string& name) { writeText<DeviceFriendlyName>(name); }

private:
    template <const FieldDescriptor& Field>
    void writeSixOctets(const std::vector<std::uint8_t>& octets)
    {
        if (!octets.empty())
            writeBytes<Field>(Buffer(octets));
    }
};

} // namespace tarvo::frame::ip
