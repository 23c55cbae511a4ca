#pragma once

#include "access/ip/details/TunnelingSlot.h"
#include "knx/IpAddress.h"
#include "knx/ServiceFamily.h"
#include "knx/SixByteArray.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Poco {
class Logger;
}

namespace tarvo::knx {
class DeviceInformationDIB;
}

namespace tarvo::access {

/// One KNXnet/IP server as a search response or a description tells of it: the local
/// interface through which it was found, its control endpoint, its KNX identity, its service
/// families with their versions (standard, the maker's own, and those offered secured), the
/// optional extended data and its tunnelling slots. A copyable value; setters do not check.
class KnxNetIpDevice
{
public:
    using ServiceFamilies = std::vector<knx::ServiceFamily>;
    using TunnelingSlots = std::vector<TunnelingSlot>;

    /// Addresses 0.0.0.0, numbers 0, an empty name, empty lists and no optional values.
    KnxNetIpDevice();

    void setNetworkInterface(const knx::IpAddress& address) { _networkInterface = address; }
    const knx::IpAddress& getNetworkInterface() const { return _networkInterface; }
    void setIpAddress(const knx::IpAddress& address) { _ipAddress = address; }
    const knx::IpAddress& getIpAddress() const { return _ipAddress; }
    void setPortNumber(std::uint16_t port) { _portNumber = port; }
    std::uint16_t getPortNumber() const { return _portNumber; }
    void setKnxMedium(std::uint8_t medium) { _knxMedium = medium; }
    std::uint8_t getKnxMedium() const { return _knxMedium; }
    void setDeviceStatus(std::uint8_t status) { _deviceStatus = status; }
    std::uint8_t getDeviceStatus() const { return _deviceStatus; }
    void setIndividualAddress(std::uint16_t address) { _individualAddress = address; }
    std::uint16_t getIndividualAddress() const { return _individualAddress; }
    void setProjectInstallationId(std::uint16_t id) { _projectInstallationId = id; }
    std::uint16_t getProjectInstallationId() const { return _projectInstallationId; }
    void setSerialNumber(const knx::SixByteArray& serialNumber) { _serialNumber = serialNumber; }
    const knx::SixByteArray& getSerialNumber() const { return _serialNumber; }
    void setRoutingMulticastAddress(const knx::IpAddress& address) { _routingMulticastAddress = address; }
    const knx::IpAddress& getRoutingMulticastAddress() const { return _routingMulticastAddress; }
    void setMacAddress(const knx::SixByteArray& macAddress) { _macAddress = macAddress; }
    const knx::SixByteArray& getMacAddress() const { return _macAddress; }
    void setDeviceFriendlyName(const std::string& name) { _deviceFriendlyName = name; }
    const std::string& getDeviceFriendlyName() const { return _deviceFriendlyName; }

    void setSupportedServiceFamilies(const ServiceFamilies& families) { _supportedServiceFamilies = families; }
    const ServiceFamilies& getSupportedServiceFamilies() const { return _supportedServiceFamilies; }
    void setSupportedZandrelServiceFamilies(const ServiceFamilies& families) { _supportedZandrelServiceFamilies = families; }
    const ServiceFamilies& getSupportedZandrelServiceFamilies() const { return _supportedZandrelServiceFamilies; }
    void setSecureServiceFamilies(const ServiceFamilies& families) { _secureServiceFamilies = families; }
    const ServiceFamilies& getSecureServiceFamilies() const { return _secureServiceFamilies; }
    void setSecureZandrelServiceFamilies(const ServiceFamilies& families) { _secureZandrelServiceFamilies = families; }
    const ServiceFamilies& getSecureZandrelServiceFamilies() const { return _secureZandrelServiceFamilies; }

    void setMediumStatus(const std::optional<std::uint8_t>& status) { _mediumStatus = status; }
    const std::optional<std::uint8_t>& getMediumStatus() const { return _mediumStatus; }
    void setMaximalLocalAPDULength(const std::optional<std::uint16_t>& length) { _maximalLocalApduLength = length; }
    const std::optional<std::uint16_t>& getMaximalLocalAPDULength() const { return _maximalLocalApduLength; }
    void setMaximalInterfaceAPDULength(const std::optional<std::uint16_t>& length)
    {
        _maximalInterfaceApduLength = length;
    }
    const std::optional<std::uint16_t>& getMaximalInterfaceAPDULength() const { return _maximalInterfaceApduLength; }
    void setDeviceDescriptorType0(const std::optional<std::uint16_t>& descriptor) { _deviceDescriptorType0 = descriptor; }
    const std::optional<std::uint16_t>& getDeviceDescriptorType0() const { return _deviceDescriptorType0; }

    void setTunnelingSlots(const TunnelingSlots& slots) { _tunnelingSlots = slots; }
    const TunnelingSlots& getTunnelingSlots() const { return _tunnelingSlots; }

    /// Bit 0 of the device status.
    bool isProgrammingModeOn() const;
    /// Medium, device status, individual address, project installation id, serial number,
    /// routing multicast address, MAC address and friendly name of the DIB; the rest stays.
    void setDeviceInformation(const knx::DeviceInformationDIB& dib);

    bool isServiceSupported(unsigned family) const;
    bool isServiceSupported(knx::ServiceFamilyID family) const;
    /// The version of the first supported family with that id; without one the text
    /// "KNXnet/IP service family (<id>) is not supported" is logged (information,
    /// "knx.access.KnxNetIpDevice") and thrown as a Poco::Exception.
    std::uint8_t getServiceVersion(unsigned family) const;
    std::uint8_t getServiceVersion(knx::ServiceFamilyID family) const;
    bool isZandrelServiceSupported(unsigned family) const;
    bool isSecureServiceSupported(unsigned family) const;
    bool isSecureServiceSupported(knx::ServiceFamilyID family) const;
    /// The version of the first secure family with that id; Poco::Exception "Service not
    /// supported" without one.
    std::uint8_t getSecureVersion(unsigned family) const;
    std::uint8_t getSecureVersion(knx::ServiceFamilyID family) const;
    bool isSecureZandrelServiceSupported(unsigned family) const;

private:
    knx::IpAddress _networkInterface;
    knx::IpAddress _ipAddress;
    std::uint16_t _portNumber = 0;
    std::uint8_t _knxMedium = 0;
    std::uint8_t _deviceStatus = 0;
    std::uint16_t _individualAddress = 0;
    std::uint16_t _projectInstallationId = 0;
    knx::SixByteArray _serialNumber;
    knx::IpAddress _routingMulticastAddress;
    knx::SixByteArray _macAddress;
    std::string _deviceFriendlyName;
    ServiceFamilies _supportedServiceFamilies;
    ServiceFamilies _supportedZandrelServiceFamilies;
    ServiceFamilies _secureServiceFamilies;
    ServiceFamilies _secureZandrelServiceFamilies;
    std::optional<std::uint8_t> _mediumStatus;
    std::optional<std::uint16_t> _maximalLocalApduLength;
    std::optional<std::uint16_t> _maximalInterfaceApduLength;
    std::optional<std::uint16_t> _deviceDescriptorType0;
    TunnelingSlots _tunnelingSlots;
};

/// Reads the maker's manufacturer-data DIB out of the DIBs that follow the mandatory ones of a
/// search or description response: the maker's service families (sub-structure type 1) and
/// those it offers secured (type 2) become the record's Zandrel lists; DIBs of other kinds and
/// other makers are skipped. Never fails: malformed octets give warnings on the logger and end
/// the walk over their DIB (or, for a DIB's own length, the whole parse). The record's lists
/// change only when an entry is found.
void parseManufacturerDib(KnxNetIpDevice& device, const std::vector<std::uint8_t>& octets, Poco::Logger& logger);

} // namespace tarvo::access
