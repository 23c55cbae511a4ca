/*
 * Answers questions about the connected interface from the port's properties and turns to the
 * device when nothing is stored there. A public getter falls through to its Impl form, which reads
 * through _localDeviceManager and stores the answer under the same key, so later calls end at the
 * property; programming mode is the exception. Setters write to the device first and store second,
 * so a write that throws leaves the earlier value stored. Media types and the maximum APDU length
 * have fallbacks for an interface that cannot supply them.
 */
#include "access/core/KnxPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "knx/DPT_Media.h"
#include "knx/MaskVersion.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <array>

// The interface's own values, cached in the port's properties: mask version, media,
// addresses, serial number, manufacturer id, programming mode and maximum APDU length, with
// the base forms of their reads and writes.

namespace tarvo::access {

namespace {

/// Stores the value under the key and hands it back.
template <typename T>
T cache(utility::PropertyCollection& properties, const std::string& key, const T& value)
{
    // When T is itself a Var this is a plain copy, so the property holds the byte vector inside it
    // and not a Var within a Var. The later extract calls depend on that.
    properties.setProperty(key, Poco::Dynamic::Var(value));
    return value;
}

/// A copy of the byte vector cached under the key (taken in one read of the properties), or
/// what `read` gives when the key is absent or empty.
template <typename Read>
std::vector<std::uint8_t> cachedBytes(const utility::PropertyCollection& properties, const std::string& key, Read read)
{
    const Poco::Dynamic::Var cached = properties.getProperty(key, Poco::Dynamic::Var());
    std::vector<std::uint8_t> bytes;
    // `read` has to store its result itself, as nothing is written back here. extract does no
    // conversion: it throws unless the property holds exactly a byte vector.
    if (cached.isEmpty())
        read(bytes);
    else
        bytes = cached.extract<std::vector<std::uint8_t>>();
    return bytes;
}

} // namespace

unsigned int KnxPort::getMaskVersion()
{
    // The description string and the media fallback both start from this value, so one stored
    // reading serves them all.
    return cached<Poco::UInt32>(MaskVersion, [this] { return getMaskVersionImpl(); });
}

std::string KnxPort::getMaskVersionString()
{
    return knx::MaskVersion::getDescription(getMaskVersion());
}

unsigned short KnxPort::getMediaTypes()
{
    // A cEMI interface is asked for its media types; under any other protocol they are derived
    // from the mask version at once. A Poco exception from the interface leaves `done` false and
    // leads to the same derivation. Its result is stored like a real answer, so the interface is
    // not asked again while the property is set.
    if (isEmpty(MediaTypes))
    {
        bool done = false;
        if (getProtocol() == Protocol::cEMI)
        {
            try
            {
                setProperty(MediaTypes, Poco::UInt16(getMediaTypesImpl()));
                done = true;
            }
            catch (const Poco::Exception& e)
            {
                poco_error(knxPortLogger(), e.displayText());
                poco_warning(knxPortLogger(), "getMediaTypes failed, getting media types from the mask version");
            }
        }
        // This stands outside the try, so a failure to read the mask version reaches the caller
        // and no media types are stored.
        if (!done)
            setProperty(MediaTypes, Poco::UInt16(getMediaTypesFromMaskVersion()));
    }
    return getProperty(MediaTypes).convert<Poco::UInt16>();
}

unsigned int KnxPort::getMediaTypesFromMaskVersion()
{
    // The index is the medium number taken from the mask version: 0 gives 2, 1 gives 4, 2 gives 16
    // and 5 gives 32. Numbers 3 and 4 give 0 from the table, and numbers from 6 on give 0 through
    // the size check, which keeps the index inside the array.
    static constexpr std::array<unsigned int, 6> media{2, 4, 16, 0, 0, 32};
    const unsigned int medium = knx::MaskVersion::getMediumType(getMaskVersion());
    return medium < media.size() ? media[medium] : 0;
}

std::string KnxPort::getMediaTypesString()
{
    return knx::DPT_Media::getMediaString(getMediaTypes());
}

unsigned int KnxPort::getIndividualAddress()
{
    return cached<Poco::UInt32>(IndividualAddress, [this] { return getIndividualAddressImpl(); });
}

void KnxPort::setIndividualAddress(unsigned int address)
{
    setIndividualAddressImpl(address);
    // The base form stores the address too. Storing it here keeps the property right even with a
    // form of setIndividualAddressImpl that does not.
    setProperty(IndividualAddress, Poco::UInt32(address));
}

unsigned int KnxPort::getPlDomainAddress()
{
    return cached<Poco::UInt32>(PlDomainAddress, [this] { return getPlDomainAddressImpl(); });
}

void KnxPort::setPlDomainAddress(unsigned int address)
{
    setPlDomainAddressImpl(address);
    setProperty(PlDomainAddress, Poco::UInt32(address));
}

std::vector<std::uint8_t> KnxPort::getRfDomainAddress()
{
    // The Impl form both fills the vector and stores it, so a second call is served from the
    // property. Opening the port removes this key first, which forces a fresh read.
    return cachedBytes(*this, RfDomainAddress,
                       [this](std::vector<std::uint8_t>& bytes) { getRfDomainAddressImpl(bytes); });
}

void KnxPort::setRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    setRfDomainAddressImpl(Poco::Dynamic::Var(address));
    setProperty(RfDomainAddress, address);
}

std::vector<std::uint8_t> KnxPort::getSerialNumber()
{
    return cachedBytes(*this, SerialNumber,
                       [this](std::vector<std::uint8_t>& bytes) { getSerialNumberImpl(bytes); });
}

void KnxPort::setSerialNumber(const std::vector<std::uint8_t>& serialNumber)
{
    setSerialNumberImpl(Poco::Dynamic::Var(serialNumber));
    setProperty(SerialNumber, serialNumber);
}

unsigned int KnxPort::getManufacturerId()
{
    return cached<Poco::UInt32>(ManufacturerId, [this] { return getManufacturerIdImpl(); });
}

void KnxPort::setManufacturerId(unsigned int id)
{
    setManufacturerIdImpl(id);
    setProperty(ManufacturerId, Poco::UInt32(id));
}

bool KnxPort::isProgrammingModeOn()
{
    // The stored value is not consulted, because it would miss a change made at the device itself.
    return isProgrammingModeOnImpl();
}

void KnxPort::setProgrammingMode(bool on)
{
    setProgrammingModeImpl(on);
    setProperty(ProgrammingMode, on);
}

unsigned int KnxPort::getMaxApduLength()
{
    // A length from the Impl form is stored, including the standard one it gives after a failed
    // read, so the device is not asked again. When device management is already open, the standard
    // length is returned without being stored, and a later call tries the device again.
    if (!isEmpty(MaxApduLength))
        return getProperty(MaxApduLength).convert<unsigned int>();
    try
    {
        const unsigned int length = getMaxApduLengthImpl();
        setProperty(MaxApduLength, Poco::UInt32(length));
        return length;
    }
    catch (const DeviceManagementAlreadyOpenException& e)
    {
        poco_warning(knxPortLogger(),
                     fmt::format("Reading max APDU length failed ({}), use standard value (15)", e.displayText()));
        return StandardMaxApduLength;
    }
}

// Base forms of the interface's value operations

unsigned int KnxPort::getMaskVersionImpl()
{
    return readMaskVersionImpl();
}

unsigned int KnxPort::getMediaTypesImpl()
{
    return cache(*this, MediaTypes, Poco::UInt16(readMediaTypesImpl()));
}

void KnxPort::setIndividualAddressImpl(unsigned int address)
{
    _localDeviceManager.writeIndividualAddress(address);
    cache(*this, IndividualAddress, Poco::UInt32(address));
}

unsigned int KnxPort::getIndividualAddressImpl()
{
    return cache(*this, IndividualAddress, Poco::UInt32(_localDeviceManager.readIndividualAddress()));
}

void KnxPort::setPlDomainAddressImpl(unsigned int address)
{
    _localDeviceManager.writePlDomainAddress(address);
    cache(*this, PlDomainAddress, Poco::UInt32(address));
}

unsigned int KnxPort::getPlDomainAddressImpl()
{
    return cache(*this, PlDomainAddress, Poco::UInt32(_localDeviceManager.readPlDomainAddress()));
}

void KnxPort::setRfDomainAddressImpl(const Poco::Dynamic::Var& address)
{
    // extract throws unless the Var holds exactly a byte vector, which is how setRfDomainAddress
    // builds it. It runs before the write, so a value of another type does not reach the device.
    _localDeviceManager.writeRfDomainAddress(address.extract<std::vector<std::uint8_t>>());
    cache(*this, RfDomainAddress, address);
}

void KnxPort::getRfDomainAddressImpl(std::vector<std::uint8_t>& address)
{
    _localDeviceManager.readRfDomainAddress(address);
    cache(*this, RfDomainAddress, address);
}

void KnxPort::setSerialNumberImpl(const Poco::Dynamic::Var& serialNumber)
{
    _localDeviceManager.writeSerialNumber(serialNumber.extract<std::vector<std::uint8_t>>());
    cache(*this, SerialNumber, serialNumber);
}

void KnxPort::getSerialNumberImpl(std::vector<std::uint8_t>& serialNumber)
{
    // If the read throws, nothing is stored, and the next getSerialNumber call asks the device
    // again.
    _localDeviceManager.readSerialNumber(serialNumber);
    cache(*this, SerialNumber, serialNumber);
}

void KnxPort::setManufacturerIdImpl(unsigned int id)
{
    _localDeviceManager.writeManufacturerId(static_cast<unsigned short>(id & 0xFFFF));
    cache(*this, ManufacturerId, Poco::UInt32(id));
}

unsigned int KnxPort::getManufacturerIdImpl()
{
    return cache(*this, ManufacturerId, Poco::UInt32(_localDeviceManager.readManufacturerId()));
}

void KnxPort::setProgrammingModeImpl(bool on)
{
    _localDeviceManager.writeProgrammingMode(on);
    cache(*this, ProgrammingMode, on);
}

bool KnxPort::isProgrammingModeOnImpl()
{
    // The reading is stored as well, so the property follows the device after each query.
    return cache(*this, ProgrammingMode, _localDeviceManager.readProgrammingMode());
}

unsigned int KnxPort::getMaxApduLengthImpl()
{
    try
    {
        const unsigned int length = _localDeviceManager.readMaxApduLength();
        // A length below the standard one is not accepted: 14 logs a warning and gives 15, while
        // 15 or 254 is returned as read.
        if (length >= StandardMaxApduLength)
            return length;
        poco_warning(knxPortLogger(),
                     fmt::format("Interface return an invalid max APDU length ({}), use standard value", length));
    }
    catch (const DeviceManagementAlreadyOpenException&)
    {
        // Passed on so that getMaxApduLength can tell this state from other failures and leave the
        // property empty. The handler has to come before the general one, which would turn the
        // exception into the standard length.
        throw;
    }
    catch (const Poco::Exception&)
    {
        poco_warning(knxPortLogger(), "Reading max APDU length failed, use standard value (15)");
    }
    return StandardMaxApduLength;
}

unsigned int KnxPort::readMediaTypesImpl()
{
    // Keeps the low 16 bits, the width in which media types are stored: 0x10002 becomes 2.
    return _localDeviceManager.readMediaTypes() & 0xFFFFu;
}

unsigned int KnxPort::readMaskVersionImpl()
{
    return _localDeviceManager.readMaskVersion();
}

} // namespace tarvo::access
