/*
 * Maps interface settings to properties of objects 0, 8 and 11 and converts between the caller's
 * values and the octets stored there. Reads go through readOctet, readWord or the generic read
 * operations; a typical write sends the value and then calls a validate method with the text for a
 * failure. The RF domain address has a second route through another property, tried after the
 * first has failed. The address table length has no property here and is refused in both
 * directions.
 */
#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPort.h"
#include "access/ldm/details/BigEndianValue.h"
#include "access/ldm/details/LayerCodeTable.h"
#include "knx/PropertyProgMode.h"
#include "utility/TextUtilities.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <algorithm>

// The interface settings of a cEMI interface: which object and property holds each one, how
// its value is laid out, and the read-back after each write.

namespace tarvo::access {

namespace {

// Interface objects and properties.
constexpr std::uint16_t kDevice = 0;
constexpr std::uint16_t kCemiServer = 8;
constexpr std::uint16_t kKnxNetIp = 11;
// A property id means something only together with its object: 52 is the communication mode in
// object 8 but the individual address in object 11, and 53 and 64 are also used twice. Pass the
// matching object constant with each id.
constexpr std::uint8_t kPidSerialNumber = 11;
constexpr std::uint8_t kPidManufacturerId = 12;
constexpr std::uint8_t kPidErrorFlags = 53;
constexpr std::uint8_t kPidDeviceStatus = 54;
constexpr std::uint8_t kPidMaxApduLength = 56;
constexpr std::uint8_t kPidSubnetAddress = 57;
constexpr std::uint8_t kPidDeviceAddress = 58;
constexpr std::uint8_t kPidDomainAddress = 70;
constexpr std::uint8_t kPidRfDomainAddress = 82;
constexpr std::uint8_t kPidMaskVersion = 83;
constexpr std::uint8_t kPidMediumType = 51;
constexpr std::uint8_t kPidCommMode = 52;
constexpr std::uint8_t kPidSupportedCommModes = 64;
constexpr std::uint8_t kPidIpIndividualAddress = 52;
constexpr std::uint8_t kPidAdditionalAddresses = 53;
constexpr std::uint8_t kPidMacAddress = 64;
constexpr std::uint8_t kPidFriendlyName = 76;

// Octets, not characters of the UTF-8 name. It is also passed as an eight-bit element count, so it
// has to stay below 256.
constexpr std::size_t kDeviceNameLength = 30;
// The one mask version for which the RF domain address is retried through kPidDomainAddress.
constexpr unsigned int kRfWorkaroundMask = 0x20F0;
constexpr unsigned int kCommModeNone = 0xFF;

constexpr const char* kNoAddressTableLength = "Address table length is not supported in cEMI";

/// Layer code and the cEMI communication mode that stands for it.
constexpr LayerCodePair kLayerModePairs[] = {
    {1, 0x00},
    {2, 0x01},
    {4, 0x02},
    {32, 0x06},
    {0x8000, 0xFF},
    {0x1000000, 0xF0},
};
// Serves both directions, so a layer or a mode may appear in one pair only: layer 32 is written as
// 0x06, and 0x06 is read as layer 32.
constexpr LayerCodeTable kLayerModes(kLayerModePairs);

} // namespace

// Layers

unsigned int LocalDeviceManagementEmiC::convertToEmiCLayer(unsigned int layer)
{
    return kLayerModes.toInterface(layer);
}

unsigned int LocalDeviceManagementEmiC::convertFromEmiCLayer(unsigned int mode)
{
    return kLayerModes.fromInterface(mode);
}

unsigned int LocalDeviceManagementEmiC::convertSupportedLayersFromEmiCSupportedLayer(unsigned int modes)
{
    // The lowest three bits already have the values of layers 1, 2 and 4, while bit 3 stands for
    // layer 32. So 0x0B becomes 1 + 2 + 32 = 35; higher bits are dropped.
    return (modes & 0x7u) | ((modes & 0x8u) ? 32u : 0u);
}

unsigned int LocalDeviceManagementEmiC::writeLayer(unsigned int layer)
{
    const unsigned int mode = convertToEmiCLayer(layer);
    writeData(kCemiServer, kPidCommMode, static_cast<std::uint8_t>(mode));
    // Layer 0x8000 gives this mode. The layer then read from the interface is returned without
    // being compared with the requested one, so the result can differ from the argument.
    if (mode == kCommModeNone)
        return readLayer();
    validateLayer(layer, "Layer was not written");
    return layer;
}

unsigned int LocalDeviceManagementEmiC::readLayer()
{
    return convertFromEmiCLayer(readOctet(kCemiServer, kPidCommMode));
}

unsigned int LocalDeviceManagementEmiC::readSupportedLayers()
{
    return convertSupportedLayersFromEmiCSupportedLayer(readWord(kCemiServer, kPidSupportedCommModes));
}

unsigned int LocalDeviceManagementEmiC::readMaskVersion()
{
    return readWord(kDevice, kPidMaskVersion);
}

unsigned int LocalDeviceManagementEmiC::readMediaTypes()
{
    return readWord(kCemiServer, kPidMediumType);
}

// Addresses

void LocalDeviceManagementEmiC::writeIndividualAddress(unsigned int address)
{
    // The two halves are separate properties: 0x1105 is sent as 0x11 and then 0x05. If the second
    // write fails, the new subnet part stays in place beside the old device part.
    writeSubnetAddress((address >> 8) & 0xFF);
    writeDeviceAddress(address & 0xFF);
    validateIndividualAddress(address, "Individual address was not written");
}

unsigned int LocalDeviceManagementEmiC::readIndividualAddress()
{
    // A statement of its own fixes the order of the two exchanges; within one expression the
    // compiler could choose either first. 0x11 and 0x05 give 0x11 * 256 + 5 = 0x1105.
    const unsigned int subnet = readSubnetAddress();
    return subnet * 256 + readDeviceAddress();
}

unsigned int LocalDeviceManagementEmiC::readSubnetAddress()
{
    return readOctet(kDevice, kPidSubnetAddress);
}

unsigned int LocalDeviceManagementEmiC::readDeviceAddress()
{
    return readOctet(kDevice, kPidDeviceAddress);
}

void LocalDeviceManagementEmiC::writeSubnetAddress(unsigned int address)
{
    writeData(kDevice, kPidSubnetAddress, static_cast<std::uint8_t>(address));
}

void LocalDeviceManagementEmiC::writeDeviceAddress(unsigned int address)
{
    writeData(kDevice, kPidDeviceAddress, static_cast<std::uint8_t>(address));
}

void LocalDeviceManagementEmiC::writePlDomainAddress(unsigned int address)
{
    // Two octets here, whereas the RF workaround uses six octets in the same property.
    writeWord(kDevice, kPidDomainAddress, address);
    validatePlDomainAddress(address, "PL domain address was not written");
}

unsigned int LocalDeviceManagementEmiC::readPlDomainAddress()
{
    return readWord(kDevice, kPidDomainAddress);
}

void LocalDeviceManagementEmiC::writeRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    // The write and its validation share the try block, so a value that was confirmed but does not
    // validate also leads to the workaround.
    try
    {
        writeData(kDevice, kPidRfDomainAddress, address);
        validateRfDomainAddress(address, "Rf domain address was not written");
    }
    catch (const Poco::Exception&)
    {
        // The workaround reports failure as false and keeps its own Poco exceptions inside, so
        // this rethrows the error of the first attempt, not that of the second.
        if (!tryWorkaroundWriteRfDomainAddress(address))
            throw;
    }
}

void LocalDeviceManagementEmiC::readRfDomainAddress(std::vector<std::uint8_t>& address)
{
    try
    {
        readData(kDevice, kPidRfDomainAddress, 6, address);
    }
    catch (const Poco::Exception&)
    {
        if (!tryWorkaroundReadRfDomainAddress(address))
            throw;
    }
}

bool LocalDeviceManagementEmiC::tryWorkaroundReadRfDomainAddress(std::vector<std::uint8_t>& address)
{
    // The mask version query is inside the try block as well: if it throws a Poco exception, the
    // workaround counts as not applicable and the caller's first error survives.
    try
    {
        // The port answers from its cache or reads through the manager, whose lock this thread
        // may take again.
        if (getPort().getMaskVersion() != kRfWorkaroundMask)
            return false;
        poco_warning(logger(), "Use workaround read RF domain address via PID_DOMAIN_ADDRESS.");
        readData(kDevice, kPidDomainAddress, 6, address);
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

bool LocalDeviceManagementEmiC::tryWorkaroundWriteRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    try
    {
        if (getPort().getMaskVersion() != kRfWorkaroundMask)
            return false;
        poco_warning(logger(), "Use workaround write RF domain address via PID_DOMAIN_ADDRESS.");
        writeData(kDevice, kPidDomainAddress, address);
        // Success is reported only after this check; if it throws, the result is false, although
        // the write itself may have taken effect.
        validateRfDomainAddress(address, "Rf domain address was not written");
        return true;
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

void LocalDeviceManagementEmiC::writeSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    writeData(kDevice, kPidSerialNumber, serialNumber);
    validateSerialNumber(serialNumber, "Serial number was not written");
}

void LocalDeviceManagementEmiC::readSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    readData(kDevice, kPidSerialNumber, 6, serialNumber);
}

void LocalDeviceManagementEmiC::writeErrorFlags(unsigned int flags)
{
    writeData(kDevice, kPidErrorFlags, static_cast<std::uint8_t>(flags));
    // Only the low octet was sent, so only that is compared: 0x1FF is written as 0xFF and must be
    // validated as 0xFF.
    validateErrorFlags(flags & 0xFF, "Error flags was not written");
}

unsigned int LocalDeviceManagementEmiC::readErrorFlags()
{
    return readOctet(kDevice, kPidErrorFlags);
}

void LocalDeviceManagementEmiC::writeAddressTableLength(unsigned int)
{
    unsupported(kNoAddressTableLength);
}

unsigned int LocalDeviceManagementEmiC::readAddressTableLength()
{
    // No value is returned after this call, so unsupported must not come back.
    unsupported(kNoAddressTableLength);
}

void LocalDeviceManagementEmiC::writeIndividualAddressKnxNetIp(unsigned short address)
{
    // The address is a single two-octet property in this object, unlike the two one-octet
    // properties of the device object, so one exchange replaces it whole.
    writeWord(kKnxNetIp, kPidIpIndividualAddress, address);
    validateIndividualAddressKnxNetIp(address, "Individual address was not written");
}

unsigned short LocalDeviceManagementEmiC::readIndividualAddressKnxNetIp()
{
    return static_cast<unsigned short>(readWord(kKnxNetIp, kPidIpIndividualAddress));
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    std::vector<std::uint8_t> octets;
    octets.reserve(addresses.size() * 2);
    for (unsigned short address : addresses)
    {
        const auto bytes = BigEndianValue::encode(address, 2);
        octets.insert(octets.end(), bytes.begin(), bytes.end());
    }
    // Two-octet elements go five to a telegram, so seven addresses are written as elements 1 to 5
    // and then 6 to 7.
    writeArrayData(kKnxNetIp, kPidAdditionalAddresses, static_cast<std::uint8_t>(addresses.size()), 2, octets);
    validateAdditionalIndividualAddresses(addresses, "Additional individual addresses was not written");
}

void LocalDeviceManagementEmiC::readAdditionalIndividualAddresses(std::vector<unsigned short>& addresses)
{
    std::vector<std::uint8_t> countElement;
    // Element 0 holds the number of entries and has to be read first, as it decides how far the
    // array read goes: 00 07 means elements 1 to 7.
    readSingleArrayData(kKnxNetIp, kPidAdditionalAddresses, 1, 2, 0, countElement);
    const auto count = static_cast<std::uint8_t>(BigEndianValue::decode(countElement, 2) & 0xFF);
    std::vector<std::uint8_t> octets;
    readArrayData(kKnxNetIp, kPidAdditionalAddresses, count, 2, octets);
    // Joins pairs with the high octet first, so 11 05 becomes 0x1105. Comparing i + 1 with the
    // size also works for an empty vector, where size - 1 would wrap. The results are appended;
    // addresses is not cleared.
    for (std::size_t i = 0; i + 1 < octets.size(); i += 2)
        addresses.push_back(static_cast<unsigned short>((octets[i] << 8) | octets[i + 1]));
}

void LocalDeviceManagementEmiC::writeAdditionalIndividualAddress(unsigned short index, unsigned short address)
{
    // The caller's index counts from 0, the elements from 1, so index 0 goes to element 1 and
    // cannot hit the entry count in element 0. Only the write confirmation is checked; there is no
    // read-back.
    writeSingleArrayData(kKnxNetIp, kPidAdditionalAddresses, 1, static_cast<std::uint16_t>(index + 1),
                         BigEndianValue::encode(address, 2));
}

void LocalDeviceManagementEmiC::readMacAddress(std::vector<std::uint8_t>& address)
{
    readData(kKnxNetIp, kPidMacAddress, 6, address);
}

// Device name

void LocalDeviceManagementEmiC::writeDeviceName(const std::string& name)
{
    const std::string converted = utility::utf8ToLatin1(name);
    // All 30 octets are written each time, with zeros after the name, so that no tail of a longer
    // previous name remains.
    std::vector<std::uint8_t> octets(kDeviceNameLength, 0);
    // Cuts after the conversion, where one character is one octet, so no character is split. A
    // name of 30 or more octets leaves no room for a terminating zero.
    std::copy_n(converted.begin(), std::min(converted.size(), kDeviceNameLength), octets.begin());
    writeArrayData(kKnxNetIp, kPidFriendlyName, kDeviceNameLength, 1, octets);
    validateDeviceName(name, "Device name was not written");
}

void LocalDeviceManagementEmiC::readDeviceName(std::string& name)
{
    std::vector<std::uint8_t> octets;
    readArrayData(kKnxNetIp, kPidFriendlyName, kDeviceNameLength, 1, octets);
    // Without a zero octet, find returns the end and all 30 octets form the name.
    const auto end = std::find(octets.begin(), octets.end(), 0);
    name = utility::latin1ToUtf8(std::string(octets.begin(), end));
}

// Device status and identity

unsigned int LocalDeviceManagementEmiC::readDeviceStatus()
{
    return readOctet(kDevice, kPidDeviceStatus);
}

void LocalDeviceManagementEmiC::writeDeviceStatus(unsigned int status)
{
    writeData(kDevice, kPidDeviceStatus, static_cast<std::uint8_t>(status));
    validateDeviceStatus(status, "Device status was not written");
}

unsigned int LocalDeviceManagementEmiC::validateDeviceStatus(unsigned int status, const std::string& failure)
{
    const unsigned int readBack = readDeviceStatus();
    // The mask matches the cast in writeDeviceStatus: bits above the low octet were never sent and
    // would make the comparison fail.
    if (readBack != (status & 0xFF))
        throw WriteLocalDeviceMgmtException(failure);
    return readBack;
}

void LocalDeviceManagementEmiC::writeProgrammingMode(bool on)
{
    // The programming mode is part of the device status octet, so the current status is read first
    // and given to build as the base for the new one. Switching takes three exchanges: read, write
    // and read-back.
    const auto status = static_cast<unsigned char>(readDeviceStatus());
    writeDeviceStatus(knx::PropertyProgMode::build(status, on));
}

bool LocalDeviceManagementEmiC::readProgrammingMode()
{
    return knx::PropertyProgMode::isProgrammingModeOn(static_cast<unsigned char>(readDeviceStatus()));
}

void LocalDeviceManagementEmiC::writeManufacturerId(unsigned short id)
{
    writeWord(kDevice, kPidManufacturerId, id);
    validateManufacturerId(id, "Manufacturer id was not written");
}

unsigned short LocalDeviceManagementEmiC::readManufacturerId()
{
    return static_cast<unsigned short>(readWord(kDevice, kPidManufacturerId));
}

unsigned short LocalDeviceManagementEmiC::readMaxApduLength()
{
    return static_cast<unsigned short>(readWord(kDevice, kPidMaxApduLength));
}

} // namespace tarvo::access
