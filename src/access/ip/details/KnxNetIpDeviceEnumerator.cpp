/*
 * Searches for servers one interface at a time: it binds a multicast socket to the interface's
 * address, sends one search request to the group, and turns each valid response into a record
 * until the line has been quiet for a while. Only then does a description reader with its own
 * socket query the servers that offer an extended description, and its results replace their
 * records. The socket is reused from interface to interface, while the device list grows across
 * them and is emptied only by the two public searches that return it.
 */
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"

#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "knx/IpAddress.h"
#include "knx/KnxNetIp.h"
#include "knx/KnxNetIpFrames.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <fmt/format.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDeviceEnumerator");
    return instance;
}

constexpr std::size_t kMaxDatagram = 300;
// Multicast leaves a socket with a hop limit of 1 by default, which keeps it in the local subnet;
// the higher value lets routers that forward multicast pass the request on.
constexpr unsigned kTimeToLive = 16;
constexpr std::uint8_t kIpv4Udp = 1;
/// The search of an interface ends this long after its last valid response, in microseconds
/// (Poco::Timespan).
constexpr Poco::Timespan::TimeDiff kResponseWindow = 500000;

void warnSearchFailed(const Poco::Exception& e)
{
    poco_warning(logger(), fmt::format("... search failed with error: {}", e.displayText()));
}

} // namespace

KnxNetIpDeviceEnumerator::KnxNetIpDeviceEnumerator() = default;

KnxNetIpDeviceEnumerator::~KnxNetIpDeviceEnumerator()
{
    try
    {
        _socket.close();
    }
    catch (...)
    {
        // Nothing is left to do with a socket that does not close.
    }
}

const KnxNetIpDeviceEnumerator::Devices& KnxNetIpDeviceEnumerator::enumerate()
{
    _devices.clear();
    for (const Poco::Net::NetworkInterface& networkInterface : Poco::Net::NetworkInterface::list(true, true))
    {
        if (networkInterface.address().isLoopback() || !networkInterface.supportsIPv4())
            continue;
        enumerate(networkInterface, false);
    }
    return _devices;
}

const KnxNetIpDeviceEnumerator::Devices& KnxNetIpDeviceEnumerator::enumerate(const knx::IpAddress& localAddress)
{
    // Emptied before the lookup, so an address that no interface owns leaves an empty list, not
    // the previous result. The lookup's exception is not logged here, as it arises outside the try
    // block of the private steps.
    _devices.clear();
    enumerate(Poco::Net::NetworkInterface::forAddress(Poco::Net::IPAddress(localAddress.toString())), true);
    return _devices;
}

void KnxNetIpDeviceEnumerator::enumerate(const Poco::Net::NetworkInterface& networkInterface, bool rethrow)
{
    const std::string address = networkInterface.address().toString();
    if (logger().information())
        logger().information(fmt::format("Search devices on interface: {} ({})", networkInterface.displayName(), address));
    // The order is fixed: the request contains the bound address, responses come only after it,
    // and the extended descriptions need the finished records.
    try
    {
        initializeSocket(address);
        sendSearchRequestFrame();
        waitForSearchResponseFrames();
        completeExtendedDescriptions(address);
    }
    catch (const Poco::Exception& e)
    {
        warnSearchFailed(e);
        if (rethrow)
            throw;
    }
}

void KnxNetIpDeviceEnumerator::completeExtendedDescriptions(const std::string& interfaceAddress)
{
    KnxNetIpDeviceDescriptionReader reader(interfaceAddress);
    // Every record so far, those of interfaces searched before in the same enumeration too.
    for (KnxNetIpDevice& device : _devices)
    {
        if (!KnxNetIpDeviceDescriptionReader::hasExtendedDescription(device))
            continue;
        // Caught per device, so a server that does not answer keeps the record from its search
        // response and the others still get their turn. The assignment copies the result out of
        // the reader, whose own record is overwritten by the next read.
        try
        {
            device = reader.readExtendedDescription(device);
        }
        catch (const Poco::Exception& e)
        {
            warnSearchFailed(e);
        }
    }
}

// Binding to the interface's own address matters later: the request and each new record take the
// address from the socket. The hop limit is set after bind because closing discards the old socket
// with its options.
void KnxNetIpDeviceEnumerator::initializeSocket(const std::string& interfaceAddress)
{
    _socket.close();
    _socket.bind(Poco::Net::SocketAddress(interfaceAddress, 0), false);
    _socket.setTimeToLive(kTimeToLive);
}

// The endpoint written here tells servers where to send their responses, so the socket receives
// them directly and joins no multicast group.
void KnxNetIpDeviceEnumerator::sendSearchRequestFrame()
{
    const Poco::Net::SocketAddress bound = _socket.address();
    knx::SearchRequestFrame request;
    knx::Hpai& hpai = request.getBody().getHpai();
    hpai.setProtocol(kIpv4Udp);
    hpai.setIpAddress(bound.host().toString());
    hpai.setPortNumber(bound.port());
    std::vector<std::uint8_t> octets;
    request.write(octets);
    sendToSocket(octets);
}

void KnxNetIpDeviceEnumerator::sendToSocket(const std::vector<std::uint8_t>& octets)
{
    _socket.sendTo(octets.data(), static_cast<int>(octets.size()),
                   Poco::Net::SocketAddress(knx::KnxNetIp::SystemSetupMulticastAddress, _serverPort));
}

// True means only that a datagram was read, not that it is valid; false means that the time ran
// out, and the buffer is then unchanged. The buffer is enlarged on every call because the previous
// one cut it to the received length.
bool KnxNetIpDeviceEnumerator::waitForRx(std::vector<std::uint8_t>& buffer, const Poco::Timespan& timeout)
{
    if (!_socket.poll(timeout, Poco::Net::Socket::SELECT_READ))
        return false;
    buffer.resize(kMaxDatagram);
    Poco::Net::SocketAddress sender;
    const int received = _socket.receiveFrom(buffer.data(), static_cast<int>(buffer.size()), sender);
    buffer.resize(static_cast<std::size_t>(std::max(received, 0)));
    return true;
}

// Malformed input becomes false instead of an exception, so one bad datagram does not end the
// search of the interface. The frame may be partly filled in that case and must not be used.
bool KnxNetIpDeviceEnumerator::tryReadSearchResponseFrame(std::vector<std::uint8_t>& octets,
                                                          knx::SearchResponseFrame& frame)
{
    if (frame::knxnetip::checkDatagram(octets.data(), octets.size()) != frame::knxnetip::DatagramCheck::Valid)
        return false;
    try
    {
        frame.read(octets);
        return frame.isValid();
    }
    catch (const Poco::Exception&)
    {
        return false;
    }
}

Poco::Timespan KnxNetIpDeviceEnumerator::calculateTimeout(const Poco::Timestamp& start, const Poco::Timespan& window)
{
    // With a window of 500 ms, 180 ms elapsed leave 320 ms, and 620 ms elapsed give 0 instead of a
    // negative timeout.
    const Poco::Timespan left = window - Poco::Timespan(start.elapsed());
    return left > 0 ? left : Poco::Timespan(0);
}

// A valid response at 300 ms moves the end to 800 ms; a stray datagram at 400 ms then gives a wait
// of 400 ms, so the end stays at 800 ms. With a wait of 0 the loop still reads datagrams already
// queued, and a valid one among them opens a full window again.
void KnxNetIpDeviceEnumerator::waitForSearchResponseFrames()
{
    Poco::Timestamp windowStart;
    Poco::Timespan wait = kResponseWindow;
    std::vector<std::uint8_t> octets;
    while (waitForRx(octets, wait))
    {
        knx::SearchResponseFrame frame;
        if (tryReadSearchResponseFrame(octets, frame))
        {
            addDevice(frame);
            windowStart.update();
            wait = kResponseWindow;
        }
        else
        {
            // A stray datagram does not stretch the window.
            wait = calculateTimeout(windowStart, kResponseWindow);
        }
    }
}

void KnxNetIpDeviceEnumerator::addDevice(const knx::SearchResponseFrame& frame)
{
    KnxNetIpDevice device;
    device.setNetworkInterface(knx::IpAddress(_socket.address().host().toString()));
    // Address and port come from the response's body, not from the sender of the datagram; the
    // extended description is later requested at this endpoint.
    const knx::Hpai& controlEndpoint = frame.getBody().getHpai();
    device.setIpAddress(controlEndpoint.getIpAddress());
    device.setPortNumber(controlEndpoint.getPortNumber());
    device.setDeviceInformation(frame.getBody().getDeviceInfo());
    device.setSupportedServiceFamilies(frame.getBody().getSupportedServices().getSupportedServiceFamilies());
    parseManufacturerDib(device, frame.getBody().getOtherDeviceInformation().getBuffer(), logger());
    _devices.push_back(device);
}

} // namespace tarvo::access
