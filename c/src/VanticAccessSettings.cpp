/*
 * Reads and changes the settings of the facade's port and stores tunnelling and routing settings
 * for a port still to be opened. Most methods work on the open port through a wrapper that gets
 * the pointers to check, each with its name; a few accept a port in any state. Settings that
 * belong to one kind of port go through portOfKind, which is given the text for a port of another
 * kind. The pending setters touch no port: they write to _pendingSettings by way of storePending.
 */
#include "VanticAccess.h"

#include "access/core/AccessPortException.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/usb/UsbPort.h"
#include "tarvo_error.h"
#include "utility/ScopedWipe.h"
#include "utility/TextUtilities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using tarvo::access::KnxPort;

namespace {

// The texts of the kind tests of the settings.
const char* const TunnelingPortRequired = "Tunneling port required";
const char* const RoutingPortRequired = "Routing port required";
// The text names two kinds, but the methods that use it accept only a RoutingPort.
const char* const DestinationFilterPortRequired = "FT1.2 SerialPort or Routing port required";
const char* const UsbPortRequired = "USB port required";

/// The RF domain address and the serial number of a port are six octets.
constexpr std::size_t AddressOctets = 6;

// The failure of the additional-address getter when the caller's array has fewer places than the
// list needs.
const char* const BufferTooSmall = "The specified buffer is too small to hold the data";

/// Copies the port's six octets to the caller; another length fails with the text.
void copySixOctets(const std::vector<std::uint8_t>& octets, unsigned char* target, const char* invalid)
{
    // Tested before the copy, so the caller gets either all six octets or none.
    if (octets.size() != AddressOctets)
        throw tarvo::access::AccessPortException(invalid);
    // The caller's buffer must have room for six octets; no length is passed along that could be
    // checked.
    std::copy(octets.begin(), octets.end(), target);
}

} // namespace

int VanticAccess::getAccessPortIndividualAddress(unsigned short* address)
{
    return onOpenPort({{address, "address"}},
                      [=](KnxPort& port) { *address = static_cast<unsigned short>(port.getIndividualAddress()); });
}

int VanticAccess::setAccessPortIndividualAddress(unsigned short address)
{
    // The empty list says that there is no pointer to check.
    return onOpenPort({}, [=](KnxPort& port) { port.setIndividualAddress(address); });
}

int VanticAccess::getAccessPortLayer(unsigned short* layer)
{
    // Keeps the low 16 bits, the width of the caller's variable: 0x10002 would be stored as
    // 0x0002.
    return onOpenPort({{layer, "layer"}},
                      [=](KnxPort& port) { *layer = static_cast<unsigned short>(port.getLayer() & 0xFFFFu); });
}

int VanticAccess::setAccessPortLayer(unsigned short layer)
{
    return onOpenPort({}, [=](KnxPort& port) { port.setLayer(layer); });
}

int VanticAccess::getAccessPortFilterRfDomainAddress(bool* enabled)
{
    return onOpenPort({{enabled, "enabled"}},
                      [=](KnxPort& port) { *enabled = port.isFilterRfDomainAddressEnabled(); });
}

int VanticAccess::setAccessPortFilterRfDomainAddress(bool enabled)
{
    return onOpenPort({}, [=](KnxPort& port) { port.setFilterRfDomainAddress(enabled); });
}

int VanticAccess::getAccessPortRfDomainAddress(unsigned char* address)
{
    return onOpenPort({{address, "rf_domain_address"}}, [=](KnxPort& port) {
        // The text is used when the port returns an address of another length, an empty one
        // included.
        copySixOctets(port.getRfDomainAddress(), address, "Invalid Rf Domain Address format");
    });
}

int VanticAccess::setAccessPortRfDomainAddress(const unsigned char* address)
{
    // An input pointer goes through the same named check as the outputs, because the copy below
    // reads through it.
    return onOpenPort({{address, "rf_domain_address"}}, [=](KnxPort& port) {
        // Exactly six octets are read, so the caller must supply at least that many.
        port.setRfDomainAddress(std::vector<std::uint8_t>(address, address + AddressOctets));
    });
}

int VanticAccess::getAccessPortSerialNumber(unsigned char* serialNumber)
{
    return onOpenPort({{serialNumber, "serial_number"}}, [=](KnxPort& port) {
        copySixOctets(port.getSerialNumber(), serialNumber, "Invalid Serial Number format");
    });
}

int VanticAccess::setAccessPortSerialNumber(const unsigned char* serialNumber)
{
    return onOpenPort({{serialNumber, "serial_number"}}, [=](KnxPort& port) {
        // As with the domain address, six octets are read whatever the size of the caller's array.
        port.setSerialNumber(std::vector<std::uint8_t>(serialNumber, serialNumber + AddressOctets));
    });
}

int VanticAccess::getMaxApduLength(unsigned int* length)
{
    return onOpenPort({{length, "length"}}, [=](KnxPort& port) { *length = port.getMaxApduLength(); });
}

// Reports the bus state of a USB port. With cached false the state is first read anew from the
// interface; either way the answer comes from the same getter.
int VanticAccess::getKnxBusState(bool cached, unsigned int* state)
{
    return onAnyPort({{state, "bus_state"}}, [=](const std::shared_ptr<KnxPort>& port) {
        // The kind is tested before the open state, so a port of another kind gets the USB text
        // even when it is closed.
        auto& usb = portOfKind<tarvo::access::UsbPort>(port.get(), UsbPortRequired);
        // Called for its check alone; the result is not used.
        getOpenPort(port);
        if (!cached)
            usb.readBusState();
        *state = usb.getKnxBusState();
    });
}

int VanticAccess::getAccessPortTunnelIndividualAddress(unsigned short* address)
{
    return onOpenPort({{address, "address"}}, [=](KnxPort& port) {
        *address = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).getTunnelIndividualAddress();
    });
}

int VanticAccess::setAccessPortTunnelIndividualAddress(unsigned short address)
{
    return onOpenPort({}, [=](KnxPort& port) {
        portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).setTunnelIndividualAddress(address);
    });
}

int VanticAccess::isAccessPortTunnelingSecure(bool* secure)
{
    return onOpenPort({{secure, "secure"}}, [=](KnxPort& port) {
        *secure = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).isTunnelingServiceSecure();
    });
}

// On entry count is the capacity of the array, on return the number of addresses. With three
// addresses, a capacity of 5 returns 3, while a capacity of 2 fails, copies nothing and leaves
// count at 2.
int VanticAccess::getAccessPortAdditionalIndividualAddresses(unsigned short* addresses, unsigned int* count)
{
    return onOpenPortUnlocked({{addresses, "addresses"}, {count, "count"}}, [=](KnxPort& port) {
        // A local copy, so the size tested and the addresses copied come from the same list.
        const std::vector<unsigned short> list =
            portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired).getAdditionalIndividualAddresses();
        // Handled before the capacity test; the array is not written.
        if (list.empty())
        {
            *count = 0;
            return;
        }
        if (*count < list.size())
            throw tarvo::access::AccessPortException(BufferTooSmall, TARVO_ERROR_BUFFER_TOO_SMALL);
        std::copy(list.begin(), list.end(), addresses);
        *count = static_cast<unsigned int>(list.size());
    });
}

// Replaces the whole list. A count of 0 sets an empty list, and addresses may then be null.
int VanticAccess::setAccessPortAdditionalIndividualAddresses(const unsigned short* addresses, unsigned short count)
{
    return onOpenPortUnlocked({}, [=](KnxPort& port) {
        // The kind test comes first, so a port of another kind is reported ahead of a null array.
        auto& tunnel = portOfKind<tarvo::access::TunnelingPort>(&port, TunnelingPortRequired);
        std::vector<unsigned short> list;
        if (count != 0)
        {
            VanticBoundary::checkPointer(addresses, "addresses");
            list.assign(addresses, addresses + count);
        }
        tunnel.setAdditionalIndividualAddresses(list);
    });
}

int VanticAccess::getAccessPortFilterDestination(bool* enabled)
{
    return onOpenPortUnlocked({{enabled, "enabled"}}, [=](KnxPort& port) {
        *enabled =
            portOfKind<tarvo::access::RoutingPort>(&port, DestinationFilterPortRequired).isFilterDestinationEnabled();
    });
}

int VanticAccess::setAccessPortFilterDestination(bool enabled)
{
    return onOpenPortUnlocked({}, [=](KnxPort& port) {
        portOfKind<tarvo::access::RoutingPort>(&port, DestinationFilterPortRequired).setFilterDestination(enabled);
    });
}

// Needs no open port: the flag is asked of the routing port whatever its state.
int VanticAccess::isAccessPortRoutingSecure(bool* secure)
{
    return onAnyPort({{secure, "secure"}}, [=](const std::shared_ptr<KnxPort>& port) {
        *secure = portOfKind<tarvo::access::RoutingPort>(port.get(), RoutingPortRequired).isSecure();
    });
}

// Answers from an open tunnelling port if there is one, otherwise from the pending settings. A
// port of another kind fails even when closed; a closed tunnelling port and no port at all both
// lead to the pending answer.
int VanticAccess::getAccessPortTunnelUserId(unsigned char* userId)
{
    return onAnyPort({{userId, "user_id"}}, [=](const std::shared_ptr<KnxPort>& port) {
        if (port)
        {
            auto& tunnel = portOfKind<tarvo::access::TunnelingPort>(port.get(), TunnelingPortRequired);
            if (tunnel.isOpen())
            {
                *userId = tunnel.getUserId();
                return;
            }
        }
        // What the next tunnelling port would use: the pending id, else a new port's own.
        tarvo::access::TunnelingPort next;
        // Joined into a temporary port that is never opened, so the facade's own port and the
        // pending settings stay out of it.
        next.join(_pendingSettings, true);
        *userId = next.getUserId();
    });
}

int VanticAccess::setRequestedTunnelIndividualAddress(unsigned short address)
{
    return storePending([=](VanticPendingSettings& pending) {
        // The explicit Poco type fixes the type under which the value is stored.
        pending.setProperty(tarvo::access::TunnelingPort::RequestedTunnelIndividualAddress, Poco::UInt16(address));
    });
}

// Stores the password first: if that throws, this call does not go on to set the user id.
int VanticAccess::setAccessPortTunnelCredentials(unsigned char userId, const char* password)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.storeText(tarvo::access::TunnelingPort::Password, password);
        pending.setProperty(tarvo::access::TunnelingPort::UserId, Poco::UInt8(userId));
    });
}

// Changes the user id alone; a password stored earlier stays as it is.
int VanticAccess::setAccessPortTunnelUserId(unsigned char userId)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.setProperty(tarvo::access::TunnelingPort::UserId, Poco::UInt8(userId));
    });
}

int VanticAccess::setAccessPortTunnelAuthenticationCode(const char* code)
{
    return storePending([=](VanticPendingSettings& pending) {
        pending.storeText(tarvo::access::TunnelingPort::AuthenticationCode, code);
    });
}

// Takes the key as hexadecimal text and stores it as octets. A text that hex2bytes refuses by
// throwing never reaches storeBytes.
int VanticAccess::setAccessPortRoutingBackboneKey(const char* key)
{
    return storePending([=](VanticPendingSettings& pending) {
        std::string text = VanticPendingSettings::textOf(key);
        // Made before the decoding, so that the guard is in place on the copied key text also when
        // hex2bytes throws.
        const tarvo::utility::ScopedWipe<std::string> wipeText(text);
        std::vector<std::uint8_t> bytes = tarvo::utility::hex2bytes(text);
        pending.storeBytes(tarvo::access::RoutingPort::BackboneKey, bytes);
    });
}
