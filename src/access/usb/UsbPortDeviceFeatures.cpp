/*
 * Exchanges device-feature messages with the interface and derives port state from the answers. A
 * read sends a Get as tunnel reports, waits on a temporary receive queue for a Response, checks
 * its feature id and returns the octets after it. Word-sized features are built on that read, with
 * a variant that logs a failure and returns nothing so the caller can fall back. Mask version and
 * manufacturer code use this variant before turning to local device management or the base class,
 * while the bus state is passed on as a notification.
 */
#include "access/usb/UsbPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPortTransport.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "frame/usb/HIDReportFrameBase.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

// The device-feature service (Get, Response, Set, Info) and what the port reads through it: the
// bus connection state, the mask version and the manufacturer code.

namespace tarvo::access {

namespace {

// Inside the port's own scope `Protocol` names its property key.
using Emi = Protocol;

constexpr unsigned int kFeatureTimeout = 1000;
constexpr unsigned int kSlowFeatureTimeout = 2000;

/// The mask version a cEMI interface of this medium is taken to have when it tells none.
constexpr std::array<std::pair<unsigned int, unsigned int>, 3> kAssumedMaskVersions{{
    {2, 0x0310},  // TP
    {4, 0x1310},  // PL
    {16, 0x2310}, // RF
}};

} // namespace

unsigned int UsbPort::getFeatureRequestTimeout()
{
    // The ids may have to come from the transport on first use, which is why readFeature checks
    // that one is bound before it asks for the timeout.
    const io::usb::UsbVendors::Device device{getUsbVendorId(), getUsbProductId()};
    const bool slow =
        std::find(SlowFeatureInterfaces.begin(), SlowFeatureInterfaces.end(), device) != SlowFeatureInterfaces.end();
    return slow ? kSlowFeatureTimeout : kFeatureTimeout;
}

void UsbPort::readFeature(std::uint8_t feature, std::vector<std::uint8_t>& value)
{
    // The value stays as the caller passed it. With the empty vectors used here, readFeatureWord
    // then throws Poco::RangeException and onFeatureInfo leaves the bus state as it was.
    if (!std::atomic_load(&_transport))
    {
        poco_warning(logger(), "readFeature but transport is not open. Ignore it");
        return;
    }
    const unsigned int timeout = getFeatureRequestTimeout();
    // Registered before the Get goes out, so that an answer at once is not missed.
    connector::ScopedQueueConnectorRxQueue queue(*getTransport());
    sendGetFeature(feature);
    // The filter skips telegrams and other feature services but accepts a Response to whichever
    // feature; the id is compared afterwards, so a mismatch is reported as an error instead of
    // running into the timeout.
    const auto answer = DeviceFeaturePacket::convert(
        connector::waitPacket(queue, timeout, [](const std::shared_ptr<connector::Packet>& packet) {
            const auto candidate = DeviceFeaturePacket::convert(packet);
            return candidate && candidate->getServiceId() == DeviceFeaturePacket::Response;
        }));
    // The first octet repeats the feature id and the rest is the value: an answer of 05 03 to
    // feature 5 yields the value 03.
    const std::vector<std::uint8_t>& bytes = answer->getBuffer();
    if (bytes.empty() || bytes[0] != feature)
        raiseError(AccessPortException("Unexpected Feature Response"));
    value.assign(bytes.begin() + 1, bytes.end());
}

void UsbPort::sendFeature(std::uint8_t service, const std::vector<std::uint8_t>& body)
{
    std::vector<std::shared_ptr<TransportPacket>> reports;
    // For this protocol id the report field that holds the EMI id of a telegram carries the
    // service id instead.
    createReports(reports, body, frame::usb::ProtocolDeviceFeature, service);
    getTransport()->sendReports(reports);
}

void UsbPort::sendGetFeature(std::uint8_t feature)
{
    sendFeature(DeviceFeaturePacket::Get, {feature});
}

void UsbPort::sendSetFeature(const std::vector<std::uint8_t>& body)
{
    sendFeature(DeviceFeaturePacket::Set, body);
}

std::uint16_t UsbPort::readFeatureWord(std::uint8_t feature)
{
    std::vector<std::uint8_t> value;
    readFeature(feature, value);
    if (value.size() < 2)
        throw Poco::RangeException("Buffer Overrun");
    // High octet first: 07 B0 becomes 0x07B0. Octets after the second are ignored.
    return static_cast<std::uint16_t>((value[0] << 8) | value[1]);
}

std::optional<std::uint16_t> UsbPort::tryReadFeatureWord(std::uint8_t feature, const char* what, const char* fallback,
                                                         Poco::Message::Priority priority)
{
    try
    {
        return readFeatureWord(feature);
    }
    catch (const Poco::Exception& e)
    {
        // Checked first, so that the text is not formatted for a level that is switched off. The
        // fallback is only named in the message; carrying it out is up to the caller.
        if (logger().is(priority))
            logger().log(Poco::Message(logger().name(),
                                       fmt::format("Read {} via 'Device Feature Get' failed: {}; -> {}", what,
                                                   e.displayText(), fallback),
                                       priority));
    }
    return std::nullopt;
}

std::uint16_t UsbPort::readFeatureSuppEmiType()
{
    return readFeatureWord(FeatureSupportedEmiTypes);
}

void UsbPort::readBusState()
{
    std::vector<std::uint8_t> value;
    readFeature(FeatureBusConnectionState, value);
    // Handed to onFeatureInfo so that the mapping from octet to bus state is kept in one place.
    onFeatureInfo(FeatureBusConnectionState, value);
}

void UsbPort::tryReadBusState()
{
    try
    {
        readBusState();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Warning! Ignore error in read bus state: {}", e.displayText()));
    }
}

void UsbPort::onFeatureInfo(std::uint8_t feature, const std::vector<std::uint8_t>& value)
{
    // An empty value tells nothing about the bus, so the last notified state stands; a value other
    // than 0 or 1 does change it, to Unknown.
    if (feature != FeatureBusConnectionState || value.empty())
        return;
    if (value[0] == 1)
        notifyBusState(KnxBusStates::Connected);
    else if (value[0] == 0)
        notifyBusState(KnxBusStates::Disconnected);
    else
        notifyBusState(KnxBusStates::Unknown);
}

unsigned int UsbPort::readMaskVersionImpl()
{
    poco_information(logger(), "UsbPort::readMaskVersionImpl(.)");
    // Tests whether the read succeeded, not the number: a mask version of 0 is returned as it is.
    if (const auto maskVersion = tryReadFeatureWord(FeatureMaskVersion, "mask version",
                                                    "Workaround, try via LocalDeviceManager",
                                                    Poco::Message::PRIO_WARNING))
        return *maskVersion;
    try
    {
        return getLocalDeviceManager().readMaskVersion();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Read mask version via 'LocalDeviceManager' failed: {}", e.displayText()));
        // Only a cEMI interface gets an assumed version; for the others the local device
        // management error goes on to the caller.
        if (getProtocol() != Emi::cEMI)
            throw;
        // Taken from the properties without asking the interface. The match is exact: media 2
        // gives 0x0310, while a combination such as 6, or 0 when nothing is stored, matches no
        // entry and the error is rethrown.
        const unsigned int media = getProperty(MediaTypes, 0).convert<unsigned int>();
        for (const auto& [medium, maskVersion] : kAssumedMaskVersions)
        {
            if (medium == media)
            {
                poco_warning(logger(), fmt::format("Workaround, assume it's 0x{:04X}", maskVersion));
                return maskVersion;
            }
        }
        throw;
    }
}

unsigned int UsbPort::getManufacturerIdImpl()
{
    const unsigned int protocol = getProtocol();
    // Only EMI1 and EMI2 ask the device feature first; cEMI, and a failed feature read, go to the
    // base class.
    if (protocol == Emi::EMI1 || protocol == Emi::EMI2)
    {
        if (const auto id = tryReadFeatureWord(FeatureManufacturerCode, "manufacturer id", "Try via LocalDeviceManager",
                                               Poco::Message::PRIO_INFORMATION))
            return *id;
    }
    return KnxPort::getManufacturerIdImpl();
}

} // namespace tarvo::access
