#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/IpAddressFormatter.h"
#include "knx/MacAddressFormatter.h"
#include "knx/SerialNumberFormatter.h"
#include "knx/StringFormatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>
#include <string>

namespace tarvo {
namespace knx {

/// The 54-octet device-information DIB of search and description responses. Its validity is
/// that of its parts: the length and type octets are taken as they come.
class DeviceInformationDIB : public Formatter
{
public:
    static constexpr std::uint8_t Length = 54;
    static constexpr std::uint8_t DeviceInfoType = 1;
    static constexpr std::size_t FriendlyNameLength = 30;

    DeviceInformationDIB();
    ~DeviceInformationDIB() override;

    /// Length 54 and type code 1; the other fields stay.
    void setDefaults() override;

    std::uint8_t getDibLength() const { return length_.get(); }
    std::uint8_t getDescriptionType() const { return type_.get(); }
    void setKnxMedium(std::uint8_t medium) { medium_.set(medium); }
    std::uint8_t getKnxMedium() const { return medium_.get(); }
    void setDeviceStatus(std::uint8_t status) { status_.set(status); }
    std::uint8_t getDeviceStatus() const { return status_.get(); }
    void setIndividualAddress(std::uint16_t address) { individualAddress_.set(address); }
    std::uint16_t getIndividualAddress() const { return individualAddress_.get(); }
    void setProjectInstallationId(std::uint16_t id) { projectInstallationId_.set(id); }
    std::uint16_t getProjectInstallationId() const { return projectInstallationId_.get(); }
    void setSerialNumber(const SixByteArray& serial) { serialNumber_.set(serial); }
    SixByteArray getSerialNumber() const { return serialNumber_.get(); }
    void setRoutingMulticastAddress(const IpAddress& address) { multicastAddress_.set(address); }
    IpAddress getRoutingMulticastAddress() const { return multicastAddress_.get(); }
    void setMacAddress(const SixByteArray& mac) { macAddress_.set(mac); }
    SixByteArray getMacAddress() const { return macAddress_.get(); }

    /// Stores a UTF-8 text as Latin-1 ("?" for characters Latin-1 lacks), cut to 30 octets;
    /// the wire field carries at most 29 of them and a terminating zero.
    void setDeviceFriendlyName(const std::string& utf8);
    /// The stored Latin-1 octets as UTF-8.
    std::string getDeviceFriendlyName() const;

private:
    ByteFormatter length_{Length};
    ByteFormatter type_{DeviceInfoType};
    ByteFormatter medium_;
    ByteFormatter status_;
    WordFormatter individualAddress_;
    WordFormatter projectInstallationId_;
    SerialNumberFormatter serialNumber_;
    IpAddressFormatter multicastAddress_;
    MacAddressFormatter macAddress_;
    StringFormatter<FriendlyNameLength> friendlyName_;
};

} // namespace knx
} // namespace tarvo
