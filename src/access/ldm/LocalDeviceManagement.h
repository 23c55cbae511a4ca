#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The interface operations that every implementation provides, written once: the interface
// declares them pure from this list, each implementation declares its overrides from it
// (TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDES) and the manager its forwarders. A row is
// OP(result, name, (parameters)), in the interface's slot order between restart and
// readMaxApduLength.
#define TARVO_LOCAL_DEVICE_MANAGEMENT_OPERATIONS(OP)                                                                   \
    OP(unsigned int, writeLayer, (unsigned int layer))                                                                 \
    OP(unsigned int, readLayer, ())                                                                                    \
    OP(unsigned int, readSupportedLayers, ())                                                                          \
    OP(unsigned int, readMaskVersion, ())                                                                              \
    OP(unsigned int, readMediaTypes, ())                                                                               \
    OP(void, writeIndividualAddress, (unsigned int address))                                                           \
    OP(unsigned int, readIndividualAddress, ())                                                                        \
    OP(void, writePlDomainAddress, (unsigned int address))                                                             \
    OP(unsigned int, readPlDomainAddress, ())                                                                          \
    OP(void, writeRfDomainAddress, (const std::vector<std::uint8_t>& address))                                         \
    OP(void, readRfDomainAddress, (std::vector<std::uint8_t>& address))                                                \
    OP(void, writeSerialNumber, (const std::vector<std::uint8_t>& serialNumber))                                       \
    OP(void, readSerialNumber, (std::vector<std::uint8_t>& serialNumber))                                              \
    OP(void, writeErrorFlags, (unsigned int flags))                                                                    \
    OP(unsigned int, readErrorFlags, ())                                                                               \
    OP(void, writeAddressTableLength, (unsigned int length))                                                           \
    OP(unsigned int, readAddressTableLength, ())                                                                       \
    OP(void, writeIndividualAddressKnxNetIp, (unsigned short address))                                                 \
    OP(unsigned short, readIndividualAddressKnxNetIp, ())                                                              \
    OP(void, writeAdditionalIndividualAddresses, (const std::vector<unsigned short>& addresses))                       \
    OP(void, readAdditionalIndividualAddresses, (std::vector<unsigned short>& addresses))                              \
    OP(void, writeAdditionalIndividualAddress, (unsigned short index, unsigned short address))                         \
    OP(void, readMacAddress, (std::vector<std::uint8_t>& address))                                                     \
    OP(void, writeDeviceName, (const std::string& name))                                                               \
    OP(void, readDeviceName, (std::string& name))                                                                      \
    OP(void, writeProgrammingMode, (bool on))                                                                          \
    OP(bool, readProgrammingMode, ())                                                                                  \
    OP(void, writeManufacturerId, (unsigned short id))                                                                 \
    OP(unsigned short, readManufacturerId, ())

#define TARVO_LOCAL_DEVICE_MANAGEMENT_PURE(RESULT, NAME, PARAMETERS) virtual RESULT NAME PARAMETERS = 0;
#define TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDE(RESULT, NAME, PARAMETERS) RESULT NAME PARAMETERS override;
#define TARVO_LOCAL_DEVICE_MANAGEMENT_FORWARDER(RESULT, NAME, PARAMETERS) RESULT NAME PARAMETERS;

/// In the class of an implementation: its overrides of every operation of the list.
#define TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDES                                                                        \
    TARVO_LOCAL_DEVICE_MANAGEMENT_OPERATIONS(TARVO_LOCAL_DEVICE_MANAGEMENT_OVERRIDE)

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
    /// The operations of the list above; writeLayer returns the layer in force afterwards.
    TARVO_LOCAL_DEVICE_MANAGEMENT_OPERATIONS(TARVO_LOCAL_DEVICE_MANAGEMENT_PURE)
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

protected:
    /// What an implementation raises for a setting its protocol does not have:
    /// UnsupportedLocalDeviceMgmtPropertyException (4103) with the text, which names the
    /// setting and the protocol.
    [[noreturn]] static void unsupported(const char* text);

private:
    KnxPort& _port;
};

} // namespace tarvo::access
