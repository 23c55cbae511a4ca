#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::access {

class KnxPort;
class KnxPacket;

/// Local management of the interface device behind a KNX port (its own link layer, mask
/// version, addresses, serial number and so on), as distinct from managing devices on the
/// bus. One implementation per interface protocol (cEMI, EMI1, EMI2); an operation that a
/// protocol does not offer raises UnsupportedLocalDeviceMgmtPropertyException (4103).
///
/// Implementations check a write by reading the value back with the validators below.
class LocalDeviceManagement
{
public:
    explicit LocalDeviceManagement(KnxPort& port);
    LocalDeviceManagement(const LocalDeviceManagement&) = delete;
    LocalDeviceManagement& operator=(const LocalDeviceManagement&) = delete;
    virtual ~LocalDeviceManagement();

    KnxPort& getPort();
    const KnxPort& getPort() const;

    /// Base: nothing to do.
    virtual void restart();
    /// Returns the layer in force afterwards.
    virtual unsigned int writeLayer(unsigned int layer) = 0;
    virtual unsigned int readLayer() = 0;
    virtual unsigned int readSupportedLayers() = 0;
    virtual unsigned int readMaskVersion() = 0;
    virtual unsigned int readMediaTypes() = 0;
    virtual void writeIndividualAddress(unsigned int address) = 0;
    virtual unsigned int readIndividualAddress() = 0;
    virtual void writePlDomainAddress(unsigned int address) = 0;
    virtual unsigned int readPlDomainAddress() = 0;
    virtual void writeRfDomainAddress(const std::vector<std::uint8_t>& address) = 0;
    virtual void readRfDomainAddress(std::vector<std::uint8_t>& address) = 0;
    virtual void writeSerialNumber(const std::vector<std::uint8_t>& serialNumber) = 0;
    virtual void readSerialNumber(std::vector<std::uint8_t>& serialNumber) = 0;
    virtual void writeErrorFlags(unsigned int flags) = 0;
    virtual unsigned int readErrorFlags() = 0;
    virtual void writeAddressTableLength(unsigned int length) = 0;
    virtual unsigned int readAddressTableLength() = 0;
    virtual void writeIndividualAddressKnxNetIp(unsigned short address) = 0;
    virtual unsigned short readIndividualAddressKnxNetIp() = 0;
    virtual void writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses) = 0;
    virtual void readAdditionalIndividualAddresses(std::vector<unsigned short>& addresses) = 0;
    virtual void writeAdditionalIndividualAddress(unsigned short index, unsigned short address) = 0;
    virtual void readMacAddress(std::vector<std::uint8_t>& address) = 0;
    virtual void writeDeviceName(const std::string& name) = 0;
    virtual void readDeviceName(std::string& name) = 0;
    virtual void writeProgrammingMode(bool on) = 0;
    virtual bool readProgrammingMode() = 0;
    virtual void writeManufacturerId(unsigned short id) = 0;
    virtual unsigned short readManufacturerId() = 0;
    /// Base: 15, the length every KNX device supports.
    virtual unsigned short readMaxApduLength();

    // Read-back checks: read the value again and raise WriteLocalDeviceMgmtException (4104)
    // with `failure` as message when it differs from what was written.

    void validateLayer(unsigned int expected, const std::string& failure);
    void validateIndividualAddress(unsigned int expected, const std::string& failure);
    void validatePlDomainAddress(unsigned int expected, const std::string& failure);
    void validateErrorFlags(unsigned int expected, const std::string& failure);
    void validateIndividualAddressKnxNetIp(unsigned int expected, const std::string& failure);
    void validateAddressTableLength(unsigned int expected, const std::string& failure);
    void validateManufacturerId(unsigned short expected, const std::string& failure);
    void validateRfDomainAddress(const std::vector<std::uint8_t>& expected, const std::string& failure);
    void validateSerialNumber(const std::vector<std::uint8_t>& expected, const std::string& failure);
    void validateAdditionalIndividualAddresses(const std::vector<unsigned short>& expected,
                                               const std::string& failure);
    void validateDeviceName(const std::string& expected, const std::string& failure);

    /// The next KNX telegram from the port's receive queue within the time-out, or null;
    /// never raises.
    std::shared_ptr<KnxPacket> waitForTelegram(unsigned int timeout);
    /// The first telegram that holds the `count` expected bytes at `offset` (with count 0:
    /// that is at least `offset` bytes long); other telegrams are taken and dropped.
    /// TelegramTimeoutException (4119) when none came within the time-out.
    std::shared_ptr<KnxPacket> waitForTelegram(const std::uint8_t* expected, unsigned int count, unsigned int offset,
                                               unsigned int timeout);

private:
    KnxPort& _port;
};

} // namespace tarvo::access
