/*
 * Sends a description request to one server over a UDP socket and copies the DIBs of the answer
 * into a single record, which is then refined by an extended request where the server's core
 * version allows it. The public reads first store the server and prepare the record; the socket is
 * bound before any request, since the request carries its bound endpoint. Each exchange builds a
 * request, sends it, waits for one checked frame and fills the record, all inside a retry helper
 * that turns Poco exceptions into further attempts. Socket, server address and record are shared
 * by all steps, and callers receive a reference to that record.
 */
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"

#include "frame/knxnetip/DescriptionResponseBody.h"
#include "frame/knxnetip/ExtendedSearchRequestBody.h"
#include "frame/knxnetip/ExtendedSearchResponseBody.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "frame/knxnetip/RequestSRP.h"
#include "knx/CodeDescriptions.h"
#include "knx/IpAddress.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Timespan.h>
#include <fmt/format.h>

#include <iterator>
#include <vector>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    // The lookup by name runs once, on first use; later calls only return the stored reference.
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxNetIpDeviceDescriptionReader");
    return instance;
}

namespace kx = frame::knxnetip;

// waitForResponseFrame accepts one response type per call, and fillDeviceDescription uses the same
// value to choose how the body is read.
constexpr std::uint16_t kDescriptionRequest = 0x0203;
constexpr std::uint16_t kDescriptionResponse = 0x0204;
constexpr std::uint16_t kSearchRequestExtended = 0x020B;
constexpr std::uint16_t kSearchResponseExtended = 0x020C;
constexpr std::uint8_t kIpv4Udp = 1;
constexpr std::size_t kAttempts = 3;
// Size of the receive buffer, so an answer longer than 300 octets is not read whole.
constexpr std::size_t kMaxDatagram = 300;
/// 4 s, in microseconds (Poco::Timespan).
constexpr Poco::Timespan::TimeDiff kResponseTimeout = 4 * 1000000;
const char* const kAnyAddress = "0.0.0.0";

/// What the extended description asks for: secured service families and tunnelling information.
constexpr std::uint8_t kExtendedDibs[] = {static_cast<std::uint8_t>(knx::DescriptionTypeCode::SecuredServiceFamilies),
                                          static_cast<std::uint8_t>(knx::DescriptionTypeCode::TunnellingInfo)};

// Converts the frame layer's families into the record's type, keeping order and duplicates. Order
// matters because version lookups take the first entry with an id: with (2, 1) before (2, 2),
// family 2 has version 1.
KnxNetIpDevice::ServiceFamilies familiesOf(const kx::SupportedServicesDIB& dib)
{
    KnxNetIpDevice::ServiceFamilies families;
    for (const kx::ServiceFamily& family : dib.getSupportedServiceFamilies())
        families.emplace_back(family.getId(), family.getVersion());
    return families;
}

// Fills the same eight fields as KnxNetIpDevice::setDeviceInformation, which takes the DIB type of
// the knx namespace instead. A field added to one belongs in the other too.
void applyDeviceInformation(KnxNetIpDevice& device, const kx::DeviceInformationDIB& dib)
{
    device.setKnxMedium(dib.getMedium());
    device.setDeviceStatus(dib.getDeviceStatus());
    device.setIndividualAddress(dib.getIndividualAddress());
    device.setProjectInstallationId(dib.getProjectInstallationId());
    device.setSerialNumber(knx::SixByteArray(dib.getSerialNumber()));
    device.setRoutingMulticastAddress(knx::IpAddress(dib.getRoutingMulticastAddress()));
    device.setMacAddress(knx::SixByteArray(dib.getMAC()));
    device.setDeviceFriendlyName(dib.getDeviceFriendlyName());
}

// The maximal interface APDU length is not set here, because it arrives with the tunnelling
// information.
void applyExtendedDeviceInformation(KnxNetIpDevice& device, const kx::ExtendedDeviceInformationDIB& dib)
{
    device.setMediumStatus(dib.getMediumStatus());
    device.setMaximalLocalAPDULength(dib.getMaximalLocalAPDULength());
    device.setDeviceDescriptorType0(dib.getDeviceDescriptorType0());
}

void applyTunnellingInformation(KnxNetIpDevice& device, const kx::TunnellingInformationDIB& dib)
{
    device.setMaximalInterfaceAPDULength(dib.getMaximalInterfaceAPDULength());
    // The slots are gathered in a new list that replaces the record's old one, so reading the same
    // server again does not double them.
    KnxNetIpDevice::TunnelingSlots slots;
    for (const kx::TunnellingSlot& slot : dib.getTunnelingSlots())
        slots.emplace_back(slot.getIndividualAddress(), slot.getStatus());
    device.setTunnelingSlots(slots);
}

// Device hardware and service families are taken from every description response; only the part
// after them is optional. The secured standard families are not touched here, they come with the
// extended description.
void fillFromDescription(KnxNetIpDevice& device, const kx::KnxNetIpFrame& frame)
{
    const kx::DescriptionResponseBody body(frame.getBody());
    applyDeviceInformation(device, body.getDeviceHardware());
    device.setSupportedServiceFamilies(familiesOf(body.getSupportedServiceFamilies()));
    if (body.hasOtherDeviceInformation())
        parseManufacturerDib(device, body.getOtherDeviceInformation().getVector(), logger());
}

// Each DIB is optional, and an absent one leaves the record's present value. That is why an
// extended answer can be laid over a record filled by a search or a plain description without
// losing, say, its friendly name. Although the request names two DIB types, others are used as
// well if the server sends them.
void fillFromExtendedDescription(KnxNetIpDevice& device, const kx::KnxNetIpFrame& frame)
{
    const kx::ExtendedSearchResponseBody body(frame.getBody());
    if (const auto dib = body.getDeviceHardware())
        applyDeviceInformation(device, *dib);
    if (const auto dib = body.getSupportedServiceFamilies())
        device.setSupportedServiceFamilies(familiesOf(*dib));
    if (const auto dib = body.getSecureServices())
        device.setSecureServiceFamilies(familiesOf(*dib));
    if (const auto dib = body.getExtendedDeviceInfo())
        applyExtendedDeviceInformation(device, *dib);
    if (const auto dib = body.getTunnellingInfo())
        applyTunnellingInformation(device, *dib);
}

} // namespace

bool KnxNetIpDeviceDescriptionReader::hasExtendedDescription(const KnxNetIpDevice& device)
{
    // The support check must come first: getServiceVersion logs and throws for a family that is
    // not listed. Core version 1 gives false, version 2 gives true.
    return device.isServiceSupported(knx::ServiceFamilyID::Core) &&
           device.getServiceVersion(knx::ServiceFamilyID::Core) >= 2;
}

KnxNetIpDeviceDescriptionReader::KnxNetIpDeviceDescriptionReader() = default;

KnxNetIpDeviceDescriptionReader::KnxNetIpDeviceDescriptionReader(const std::string& localInterfaceAddress)
    : _localInterfaceAddress(localInterfaceAddress)
{
}

KnxNetIpDeviceDescriptionReader::~KnxNetIpDeviceDescriptionReader()
{
    // Destructors are noexcept by default, so an exception from close that got out would terminate
    // the program.
    try
    {
        _socket.close();
    }
    catch (...)
    {
        // Nothing is left to do with a socket that does not close.
    }
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::getDescription(const std::string& localInterfaceAddress,
                                                                      const std::string& ipAddress, unsigned port,
                                                                      bool routeBack)
{
    // Both values are stored before the read because initializeSocket and ourEndpoint use them.
    // They also stay in force for later reads with this reader.
    _localInterfaceAddress = localInterfaceAddress;
    _routeBack = routeBack;
    return readAllDescriptions(ipAddress, port);
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readAllDescriptions(const std::string& ipAddress,
                                                                           unsigned port)
{
    setServer(ipAddress, port);
    // The record is reset once, before the attempts and not between them.
    _device = KnxNetIpDevice();
    initializeSocket();
    attempt(
        [this] {
            kx::KnxNetIpFrame request(knx::ServiceType{kDescriptionRequest}, ourEndpoint());
            sendToServer(request.getVector());
            kx::KnxNetIpFrame response;
            waitForResponseFrame(response, kDescriptionResponse);
            fillDeviceDescription(response);
            // The check works on the families that fillDeviceDescription has just stored, so it
            // cannot move further up. The overload without parameters does not reset the record
            // and adds to what the description gave.
            if (hasExtendedDescription(_device))
                readExtendedDescription();
        },
        "readDescription, (Retries {})",
        "No answer from device (Timeout KNXnet/IP description response frame; reties: 2)");
    return _device;
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readExtendedDescription(const std::string& ipAddress,
                                                                               unsigned port)
{
    setServer(ipAddress, port);
    _device = KnxNetIpDevice();
    readExtendedDescription();
    return _device;
}

const KnxNetIpDevice& KnxNetIpDeviceDescriptionReader::readExtendedDescription(const KnxNetIpDevice& device)
{
    setServer(device.getIpAddress().toString(), device.getPortNumber());
    _device = device;
    readExtendedDescription();
    return _device;
}

void KnxNetIpDeviceDescriptionReader::setServer(const std::string& ipAddress, unsigned port)
{
    _remoteAddress = ipAddress;
    _remotePort = static_cast<unsigned short>(port);
    _server = Poco::Net::SocketAddress(ipAddress, _remotePort);
}

void KnxNetIpDeviceDescriptionReader::readExtendedDescription()
{
    // Binding happens outside the attempts, so its exception leaves this method at once. The new
    // socket also drops anything still queued on the previous one.
    initializeSocket();
    attempt(
        [this] {
            kx::ExtendedSearchRequestBody body(ourEndpoint());
            const std::vector<std::uint8_t> dibs(std::begin(kExtendedDibs), std::end(kExtendedDibs));
            // One SRP carries both DIB type codes, rather than one SRP for each.
            body.setSRPs({kx::RequestSRP(dibs)});
            kx::KnxNetIpFrame request(knx::ServiceType{kSearchRequestExtended}, body);
            sendToServer(request.getVector());
            kx::KnxNetIpFrame response;
            waitForResponseFrame(response, kSearchResponseExtended);
            fillDeviceDescription(response);
        },
        "readExtendedDescription, (Retries {})",
        "No answer from device (Timeout KNXnet/IP extended description response frame; reties: 2)");
}

// Success returns from inside the loop, so only a failure advances the counter. Three silent
// attempts log the warning with 1, 2 and 3 and then throw finalText, after about 12 s of waiting
// at 4 s each. Exceptions that do not derive from Poco::Exception pass through without a retry.
// The socket is not rebound in between, so a late answer to one request can satisfy the next
// attempt.
void KnxNetIpDeviceDescriptionReader::attempt(const std::function<void()>& step, const char* warning,
                                              const char* finalText)
{
    for (std::size_t failed = 0; failed < kAttempts;)
    {
        try
        {
            step();
            return;
        }
        catch (const Poco::Exception&)
        {
            ++failed;
            // The warning text is a parameter, so fmt cannot check it at compile time and needs
            // fmt::runtime. The text may use one placeholder, for the number of failures.
            poco_warning(logger(), fmt::format(fmt::runtime(warning), failed));
        }
    }
    throw Poco::Exception(finalText);
}

void KnxNetIpDeviceDescriptionReader::initializeSocket()
{
    // A closed Poco socket is opened afresh by bind. Port 0 lets the system choose a free port,
    // which ourEndpoint reads back.
    _socket.close();
    _socket.bind(
        Poco::Net::SocketAddress(_localInterfaceAddress.empty() ? kAnyAddress : _localInterfaceAddress, 0), false);
}

kx::Hpai KnxNetIpDeviceDescriptionReader::ourEndpoint() const
{
    kx::Hpai hpai;
    hpai.setHostProtocolCode(kIpv4Udp);
    if (_routeBack)
    {
        hpai.setIpAddress(knx::IpAddress(_localInterfaceAddress.empty() ? kAnyAddress : _localInterfaceAddress).toUInt());
        hpai.setPortNumber(0);
        return hpai;
    }
    // Needs a bound socket: the port picked by the system is known only from here.
    const Poco::Net::SocketAddress bound = _socket.address();
    hpai.setIpAddress(knx::IpAddress(bound.host().toString()).toUInt());
    hpai.setPortNumber(bound.port());
    return hpai;
}

void KnxNetIpDeviceDescriptionReader::sendToServer(const std::vector<std::uint8_t>& frame)
{
    _socket.sendTo(frame.data(), static_cast<int>(frame.size()), _server);
}

// Every way of failing throws a Poco::Exception, which is what makes attempt count it. The checks
// build on each other: the frame must be valid before its service type is compared, and the body
// is examined only once it is known to be of the expected kind.
void KnxNetIpDeviceDescriptionReader::waitForResponseFrame(kx::KnxNetIpFrame& frame, std::uint16_t serviceType)
{
    if (!_socket.poll(kResponseTimeout, Poco::Net::Socket::SELECT_READ))
        throw Poco::Exception("Timeout KNXnet/IP description response frame");
    std::vector<std::uint8_t> octets(kMaxDatagram);
    // The sender is not compared with the server: a server with several addresses answers
    // from whichever one its system picks for the way back.
    Poco::Net::SocketAddress sender;
    const int received = _socket.receiveFrom(octets.data(), static_cast<int>(octets.size()), sender);
    // Cuts the buffer to what arrived, so that 84 received octets are not parsed with 216 zeros
    // behind them. A negative count becomes 0 instead of a huge unsigned size.
    octets.resize(static_cast<std::size_t>(std::max(received, 0)));
    frame.assign(octets);
    if (!frame.isValid())
        throw Poco::Exception("Rcvd invalid KNXnet/IP frame");
    if (frame.getServiceTypeId() != serviceType)
        throw Poco::Exception("Unexpected KNXnet/IP frame");
    if (!frame.getBodyPolymorphic()->isValid())
        throw Poco::Exception("Rcvd invalid KNXnet/IP response frame");
}

void KnxNetIpDeviceDescriptionReader::fillDeviceDescription(const kx::KnxNetIpFrame& frame)
{
    _device.setNetworkInterface(knx::IpAddress(_socket.address().host().toString()));
    // The control endpoint is the one the request was sent to, not one taken from the answer.
    _device.setIpAddress(knx::IpAddress(_remoteAddress));
    _device.setPortNumber(_remotePort);
    // waitForResponseFrame lets only the requested type through, so the other branch always holds
    // an extended search response.
    if (frame.getServiceTypeId() == kDescriptionResponse)
        fillFromDescription(_device, frame);
    else
        fillFromExtendedDescription(_device, frame);
}

} // namespace tarvo::access
