/*
 * Reads and changes the identity and interface data of the server behind the port. Each operation
 * picks one of three sources: the feature service on the tunnel connection when the tunnelling
 * version allows it, local device management, or the server's description. Where a setter here
 * stores a property, it does so after the remote write succeeded, so the cached values follow the
 * device. Settings that secure management locks are refused before any write is sent.
 */
#include "access/ip/tunneling/TunnelingPort.h"

#include "access/core/AccessPortException.h"
#include "knx/AddressFormatter.h"

#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>

// The interface management: the tunnel's own address, the additional addresses, the device
// name and MAC address, the interface hooks that take the feature service or the description
// instead of local device management, the writes by key and the description text.

namespace tarvo::access {

namespace {

using Manager = LocalDeviceManager;

constexpr std::uint16_t kTunnelAddressInUseCode = 0x1100;

// Gives the low 16 bits with the high byte first, the order readFeatureWord expects: 0x11F0
// becomes {0x11, 0xF0}.
std::vector<std::uint8_t> bigEndian(unsigned int value)
{
    return {static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

/// One read of local device management into a fresh value, as a call that returns the value.
template <typename T>
auto readOut(Manager& manager, void (Manager::*read)(T&))
{
    // The manager is captured by reference, so the returned call must not outlive it. Nothing is
    // read until the call is made, which lets cached() receive the read as a fallback.
    return [&manager, read] {
        T value;
        (manager.*read)(value);
        return value;
    };
}

} // namespace

void TunnelingPort::refuseWhenManagementSecure(const char* what) const
{
    if (getProperty(IsManagementServiceSecure, false).convert<bool>())
        throw WriteLocalDeviceMgmtException(fmt::format("{} is read only when security is enabled", what));
}

std::uint16_t TunnelingPort::readFeatureWord(knx::InterfaceFeatures feature)
{
    const std::vector<std::uint8_t> value = _tunnel.getFeature(feature);
    // Only the first two bytes count, high byte first: {0x00, 0xFE} gives 254. A shorter answer
    // throws std::out_of_range from at().
    return static_cast<std::uint16_t>((value.at(0) << 8) | value.at(1));
}

unsigned short TunnelingPort::getTunnelIndividualAddress()
{
    return cached<Poco::UInt16>(TunnelIndividualAddress, [this] { return _tunnel.getTunnelIndividualAddress(); });
}

// Moves the tunnel to another address, by the feature service if available, otherwise by rewriting
// the tunnel's entry in the device's additional address list. Setting the current address again
// sends no write.
void TunnelingPort::setTunnelIndividualAddress(unsigned short address)
{
    const unsigned short current = getTunnelIndividualAddress();
    if (current == address)
        return;
    if (isFeatureServiceSupported())
    {
        try
        {
            _tunnel.setFeature(FeatureIndividualAddress, bigEndian(address));
        }
        catch (const NegativeResponseDataVoidException&)
        {
            // Only this negative response is translated into the address-in-use error; other
            // failures pass through unchanged, and the cached address keeps its old value.
            raiseError(NegativeResponseException("The address is probably already used for an other tunnel",
                                                 kTunnelAddressInUseCode));
        }
        setProperty(TunnelIndividualAddress, Poco::UInt16(address));
        return;
    }
    // The list is read afresh instead of taken from the property, because the write below
    // addresses an entry by its position and a stale list could hit another tunnel's entry.
    std::vector<unsigned short> addresses =
        readOut(getLocalDeviceManager(), &Manager::readAdditionalIndividualAddresses)();
    const auto it = std::find(addresses.begin(), addresses.end(), current);
    // Both checks rely on raiseError not returning, as the iterator is dereferenced further down.
    if (it == addresses.end())
        raiseError(AccessPortException("The tunnel individual address was not found in the additional individual "
                                       "addresses"));
    if (std::find(addresses.begin(), addresses.end(), address) != addresses.end())
        raiseError(AccessPortException("The address is already used for an other tunnel"));
    // The index counts from 0. With {0x11F0, 0x11F1, 0x11F2}, current 0x11F1 and new 0x11F5, entry
    // 1 is written and the list becomes {0x11F0, 0x11F5, 0x11F2}.
    const auto index = static_cast<unsigned short>(it - addresses.begin());
    getLocalDeviceManager().writeAdditionalIndividualAddress(index, address);
    *it = address;
    setProperty(TunnelIndividualAddress, Poco::UInt16(address));
    setProperty(AdditionalIndividualAddresses, addresses);
}

std::vector<unsigned short> TunnelingPort::getAdditionalIndividualAddresses()
{
    // The manager is fetched on every call, as an argument; only the read itself is left to
    // cached().
    return cached<std::vector<unsigned short>>(
        AdditionalIndividualAddresses, readOut(getLocalDeviceManager(), &Manager::readAdditionalIndividualAddresses));
}

void TunnelingPort::setAdditionalIndividualAddresses(const std::vector<unsigned short>& addresses)
{
    try
    {
        getLocalDeviceManager().writeAdditionalIndividualAddresses(addresses);
    }
    catch (const WriteLocalDeviceMgmtException&)
    {
        try
        {
            // A refused write may have changed some entries already, so the list is read back to
            // make the property show what the device now holds.
            setProperty(AdditionalIndividualAddresses,
                        readOut(getLocalDeviceManager(), &Manager::readAdditionalIndividualAddresses)());
        }
        catch (...)
        {
            // The refused write is the error reported.
        }
        // Rethrows the refused write, not a failure of the read-back, which the inner handler has
        // already ended.
        throw;
    }
    setProperty(AdditionalIndividualAddresses, addresses);
}

std::string TunnelingPort::getDeviceName()
{
    return cached<std::string>(DeviceName, readOut(getLocalDeviceManager(), &Manager::readDeviceName));
}

void TunnelingPort::setDeviceName(const std::string& name)
{
    refuseWhenManagementSecure("DeviceName");
    getLocalDeviceManager().writeDeviceName(name);
    setProperty(DeviceName, name);
}

std::vector<std::uint8_t> TunnelingPort::getMacAddress()
{
    return cached<std::vector<std::uint8_t>>(MacAddress, readOut(getLocalDeviceManager(), &Manager::readMacAddress));
}

void TunnelingPort::setIndividualAddressImpl(unsigned int address)
{
    refuseWhenManagementSecure("IndividualAddress");
    getLocalDeviceManager().writeIndividualAddressKnxNetIp(static_cast<unsigned short>(address));
}

unsigned int TunnelingPort::getIndividualAddressImpl()
{
    // With no management connection up, the description is tried first, which also refreshes the
    // other described settings. A Poco failure there is only logged, and the address is then read
    // through local device management.
    if (!_management.isLogicalConnected())
    {
        try
        {
            // The description needs no management connection.
            readPropertiesViaDeviceDescription();
            return getProperty(IndividualAddress).convert<unsigned int>();
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), "Warning! Ignore error in readIndividualAddress " + e.displayText());
        }
    }
    return getLocalDeviceManager().readIndividualAddressKnxNetIp();
}

void TunnelingPort::setManufacturerIdImpl(unsigned int id)
{
    if (!isFeatureServiceSupported())
    {
        KnxPort::setManufacturerIdImpl(id);
        return;
    }
    _tunnel.setFeature(FeatureManufacturerCode, bigEndian(id));
    setProperty(ManufacturerId, Poco::UInt32(id));
}

unsigned int TunnelingPort::getManufacturerIdImpl()
{
    if (isFeatureServiceSupported())
        return readFeatureWord(FeatureManufacturerCode);
    return KnxPort::getManufacturerIdImpl();
}

unsigned int TunnelingPort::getMaxApduLengthImpl()
{
    if (isFeatureServiceSupported())
        return readFeatureWord(FeatureMaxApduLength);
    return KnxPort::getMaxApduLengthImpl();
}

void TunnelingPort::setProgrammingModeImpl(bool on)
{
    refuseWhenManagementSecure("ProgrammingMode");
    KnxPort::setProgrammingModeImpl(on);
}

bool TunnelingPort::isProgrammingModeOnImpl()
{
    // With secure management or a closed port the device is not asked; the answer is the stored
    // value, which the last description read supplied or a later write changed.
    if (!getProperty(IsManagementServiceSecure, false).convert<bool>() && isOpenImpl())
        return KnxPort::isProgrammingModeOnImpl();
    return getProperty(ProgrammingMode).convert<bool>();
}

void TunnelingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    // Keys with a remote effect go to their setters, so a write by key behaves like the direct
    // call. convert() adapts other types and rejects values out of range, such as 70000 for the
    // tunnel address, while extract() demands exactly a vector of unsigned short.
    if (key == TunnelIndividualAddress)
        setTunnelIndividualAddress(value.convert<Poco::UInt16>());
    else if (key == AdditionalIndividualAddresses)
        setAdditionalIndividualAddresses(value.extract<std::vector<unsigned short>>());
    else if (key == DeviceName)
        setDeviceName(value.convert<std::string>());
    else if (key == UserId)
        setUserId(value.convert<Poco::UInt8>());
    else
        KnxPort::writeProperty(key, value);
}

std::string TunnelingPort::getDescription() const
{
    try
    {
        // Cached values only: the description is asked on any thread, also while closed.
        std::string address;
        if (hasPropertyKey(TunnelIndividualAddress))
        {
            const auto tunnelAddress = getProperty(TunnelIndividualAddress).convert<unsigned int>();
            // Address 0 counts as not known and is left out of the text.
            if (tunnelAddress != 0)
                address = knx::AddressFormatter::formatIndividualUnpadded(tunnelAddress);
        }
        const std::string ipAddress = getIpAddress();
        if (hasPropertyKey(DeviceName))
        {
            const std::string name = getProperty(DeviceName).convert<std::string>();
            if (!address.empty())
                return fmt::format("{} ({}) {}", ipAddress, address, name);
            return fmt::format("{} {}", ipAddress, name);
        }
        return ipAddress;
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), "Warning! Get description failed: " + e.displayText());
        return "TunnelingPort";
    }
}

} // namespace tarvo::access
