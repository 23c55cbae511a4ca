/*
 * Opens USB, mock, KNXnet/IP tunnelling and routing ports, lists the devices that can be opened,
 * and refuses the port kinds and security features this build leaves out. An opener hands openPort
 * three callables: one makes the port, one connects signals and applies settings, one opens it.
 * Whatever can be refused from the arguments alone is checked before openPort is called. The
 * listings pair a callable that finds entries with one that fills a caller's record from an entry.
 */
#include "VanticAccess.h"

#include "VanticRecords.h"
#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortEnumerator.h"
#include "knx/KnxLayer.h"
#include "tarvo_error.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tarvo::access::KnxPort;

namespace {

// Goes out with TARVO_ERROR_NOT_PROVIDED from the keyring and data-security methods that throw.
const char* const DataSecurityNotProvided = "Error: KNXnet/IP and KNX data security are not enabled in this build";

/// The serial port kinds this build leaves out, by the text of their failure.
const char* const Ft12SerialNotProvided = "Error: FT1.2 Serial is not enabled in this build";
const char* const MinoSerialNotProvided = "Error: MinoSerial is not enabled in this build";
const char* const TpTransceiversNotProvided = "Error: TP-Transceivers are not enabled in this build";

/// The text, or the default for a null one.
std::string textOr(const char* text, const std::string& fallback)
{
    // Only null selects the default; an empty text is kept as it is.
    return text != nullptr ? std::string(text) : fallback;
}

/// A KNXnet/IP server address the open cannot do without: a null one is an argument error.
std::string requireAddress(const char* address)
{
    // Tested first because building a std::string from a null pointer is undefined.
    if (address == nullptr)
        throw std::invalid_argument("Null IP address");
    return address;
}

// The failure of openIpRouting when secure routing is asked for.
const char* const SecurityNotSupported = "Security is not supported";

[[noreturn]] void throwDataSecurityNotProvided()
{
    throw Poco::Exception(DataSecurityNotProvided, TARVO_ERROR_NOT_PROVIDED);
}

// Port kinds fail with their own exception type, so a caller can tell them from the data-security
// failures, which are plain Poco exceptions with a code.
[[noreturn]] void throwPortKindNotProvided(const char* text)
{
    throw tarvo::access::UnsupportedPortTypeException(text);
}

} // namespace

int VanticAccess::openUSB(unsigned int index)
{
    return openPort([] { return std::make_shared<tarvo::access::UsbPort>(); },
                    [this](KnxPort& port) { connectSignals(port); },
                    [index](tarvo::access::UsbPort& port) { port.open(static_cast<int>(index)); });
}

// Opens the given port, or a new MockPort when it is null. The conditional yields a pointer to
// KnxPort in both cases, which is why the other two callables take the base class. The factory
// holds the parameter by reference, so it must not be kept beyond this call.
int VanticAccess::openMock(std::shared_ptr<KnxPort> port)
{
    return openPort([&port] { return port ? port : std::make_shared<tarvo::access::MockPort>(); },
                    [this](KnxPort& newPort) { connectSignals(newPort); },
                    [](KnxPort& newPort) { newPort.open(); });
}

int VanticAccess::openTunneling(const char* address, unsigned short serverPort, const char* networkInterface,
                                bool natMode)
{
    // The outer wrapper covers the address check and the name resolution, which run before
    // openPort and may throw.
    return VanticBoundary::status([&] {
        const std::string server = requireAddress(address);
        const std::string interfaceAddress = textOr(networkInterface, tarvo::access::TunnelingPort::DefaultNetworkInterface);
        // Resolved before the open sequence, so that a server address that names nothing
        // leaves the current port as it is.
        const Poco::Net::SocketAddress resolved(server, serverPort);
        // The resolved address serves only as a check; the open below gets the text of the server
        // and resolves nothing from this object.
        return openPort([] { return std::make_shared<tarvo::access::TunnelingPort>(); },
                        [this, serverPort, natMode](tarvo::access::TunnelingPort& port) {
                            connectSignals(port);
                            port.setUseNatMode(natMode);
                            // 0 means that no port was given, as splitServerAddress reports for a
                            // text without a colon; the new port then keeps its own server port.
                            if (serverPort != 0)
                                port.setServerPort(serverPort);
                        },
                        [&server, &interfaceAddress](tarvo::access::TunnelingPort& port) {
                            port.open(server, interfaceAddress, tarvo::knx::KnxLayer::LinkLayer);
                        });
    });
}

// Splits at the first colon: "gateway:5000" gives "gateway" and 5000, while "gateway" alone gives
// port 0. A text with a second colon is refused, since what follows the first one is then not a
// number.
std::pair<std::string, unsigned short> VanticAccess::splitServerAddress(const std::string& text)
{
    const std::string::size_type colon = text.find(':');
    if (colon == std::string::npos)
        return {text, 0};
    unsigned int serverPort = 0;
    // Parsed into an unsigned int so that the range can be tested before narrowing: 70000 is
    // refused here, where the cast alone would turn it into 4464.
    if (!Poco::NumberParser::tryParseUnsigned(text.substr(colon + 1), serverPort) ||
        serverPort > std::numeric_limits<unsigned short>::max())
        throw Poco::Exception("Not a valid port number", 0);
    return {text.substr(0, colon), static_cast<unsigned short>(serverPort)};
}

// Takes the port number from the address text and leaves the rest to the other overload. The split
// runs outside the status wrapper, so a null address or a bad port number leaves this method as an
// exception.
int VanticAccess::openTunneling(const char* address, const char* networkInterface, bool natMode)
{
    const auto [server, serverPort] = splitServerAddress(requireAddress(address));
    // The pointer from c_str stays valid because the split text lives until this call returns.
    return openTunneling(server.c_str(), serverPort, networkInterface, natMode);
}

int VanticAccess::openIpRouting(const char* multicastAddress, const char* networkInterface, bool secure)
{
    return VanticBoundary::status([&] {
        // Secure routing would go out in the clear: refused before anything is touched.
        if (secure)
            throw tarvo::access::AccessPortException(SecurityNotSupported);
        // A null group or interface selects the routing port's own default. Both strings are
        // captured by reference below and must outlive the openPort call.
        const std::string group = textOr(multicastAddress, tarvo::access::RoutingPort::DefaultMulticastAddress);
        const std::string interfaceAddress = textOr(networkInterface, tarvo::access::RoutingPort::DefaultNetworkInterface);
        return openPort([] { return std::make_shared<tarvo::access::RoutingPort>(); },
                        [this, secure](tarvo::access::RoutingPort& port) {
                            // Can only be false here, as true was refused above.
                            port.setSecure(secure);
                            connectSignals(port);
                            static_cast<KnxPort&>(port).updateSecrets();
                        },
                        [&group, &interfaceAddress](tarvo::access::RoutingPort& port) {
                            port.open(group, interfaceAddress);
                        });
    });
}

// Counts the USB interfaces by a full enumeration under the port mutex; the entries found are
// dropped and only their number is returned.
int VanticAccess::enumerateUSB()
{
    return VanticBoundary::value(0, [this] {
        Poco::FastMutex::ScopedLock lock(_portMutex);
        std::vector<tarvo::utility::PropertyCollection> found;
        // The second argument is the flag that the other overload passes on as readDetails.
        tarvo::access::UsbPortEnumerator::enumerate(found, true);
        return static_cast<int>(found.size());
    });
}

// Works without any member of a facade, so there is no port mutex to take here.
int VanticAccess::enumerateUSB(bool readDetails, usb_dev_t* devices, unsigned int* count)
{
    return VanticBoundary::status([=] {
        VanticRecords::list(
            devices, count,
            [readDetails](auto& found) {
                // The accepted interfaces are the default ones also before any facade was made.
                loadUsbVendors();
                // The same flag goes to the enumeration and to fillUsbDevice, so that both agree
                // on whether details were read.
                tarvo::access::UsbPortEnumerator::enumerate(found, readDetails);
            },
            [readDetails](usb_dev_t& record, const auto& entry) {
                VanticRecords::fillUsbDevice(record, entry, readDetails);
            });
    });
}

int VanticAccess::enumerateTunneling(ip_tunn_dev_t* devices, unsigned int* count)
{
    return underPortMutex([=] {
        VanticRecords::list(
            devices, count, [](auto& found) { tarvo::access::TunnelingPortEnumerator::enumerate(found); },
            [](ip_tunn_dev_t& record, const auto& entry) { VanticRecords::fillTunnelingDevice(record, entry); });
    });
}

int VanticAccess::enumerateIpRouting(ip_rout_info_t* groups, unsigned int* count)
{
    return underPortMutex([=] {
        VanticRecords::list(groups, count, [](auto& found) { tarvo::access::RoutingPortEnumerator::enumerate(found); },
                            &VanticRecords::fillRoutingInfo);
    });
}

// Describes one server without opening a tunnel. The device record is filled last, so a
// description read that throws leaves it as it was.
int VanticAccess::readIpDeviceInfo(const char* address, unsigned short port, const char* networkInterface,
                                   ip_tunn_dev_t* device)
{
    return underPortMutex([=] {
        const std::string server = requireAddress(address);
        // Checked before the server is contacted, so a null record costs no network exchange.
        VanticBoundary::checkPointer(device, "device");
        // A temporary port that is never opened here: it only collects the properties read, so
        // that the record can be filled by the same function as in enumerateTunneling.
        tarvo::access::TunnelingPort described;
        tarvo::access::readPropertiesViaDeviceDescription(
            described, textOr(networkInterface, tarvo::access::TunnelingPort::DefaultNetworkInterface), server, port);
        VanticRecords::fillTunnelingDevice(*device, described);
    });
}

void VanticAccess::setKeyring(int)
{
    throwDataSecurityNotProvided();
}

void VanticAccess::setDataSec(data_sec_t)
{
    throwDataSecurityNotProvided();
}

// Throws without touching the pointer, so the caller's structure keeps its contents.
void VanticAccess::getDataSec(data_sec_t*)
{
    throwDataSecurityNotProvided();
}

// Reports the missing feature as a returned code, unlike the keyring and data-security methods
// above, which throw.
int VanticAccess::setOwnSeqNumber(const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

int VanticAccess::setDeviceSeqNumber(unsigned short, const unsigned char*)
{
    return TARVO_ERROR_NOT_PROVIDED;
}

// Refused whatever the argument; the port name is not looked at, and the current port is left
// alone.
void VanticAccess::openSerialFT12(const char*)
{
    throwPortKindNotProvided(Ft12SerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

void VanticAccess::openMinoSerial(const char*, unsigned int)
{
    throwPortKindNotProvided(MinoSerialNotProvided);
}

// The three transceiver kinds share one text, so the message does not tell which of them was asked
// for.
void VanticAccess::openElmosE981(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openOnSemiNcn5120(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}

void VanticAccess::openSiemensTpUart2(const char*)
{
    throwPortKindNotProvided(TpTransceiversNotProvided);
}
