#include "access/ip/routing/RoutingPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "access/core/TransportPacket.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/routing/KnxNetIpRoutingChannel.h"
#include "access/ip/routing/RoutingPortEnumerator.h"
#include "access/ip/routing/RoutingPortKeys.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/LPDU.h"
#include "frame/knx/SecureApdu.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/KnxLayer.h"
#include "knx/KnxNetIp.h"
#include "knx/Maker.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/TelegramView.h"
#include "utility/HexDump.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Thread.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <thread>

namespace tarvo::access {

namespace {

using utility::PropertyMeta;
// Inside the port's own scope `Protocol` names its property key.
using Emi = Protocol;
using AnyTelegram = knx::GenericTelegram<knx::cemi::Frame, 0, true, false>;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPort");
    return instance;
}

constexpr std::uint16_t kRoutingIndication = 0x0530;
constexpr std::uint16_t kRoutingSystemBroadcast = 0x0533;
constexpr std::uint8_t kLRawReq = 0x10;
constexpr unsigned int kSupportedLayers = knx::KnxLayer::LinkLayer | knx::KnxLayer::Raw;

/// Control field 1 of a telegram the link layer lets in: not a system broadcast (bit 4 set),
/// no acknowledge request (bit 1) nor confirm flag (bit 0), bit 6 clear; frame type, repeat
/// flag and priority free.
constexpr std::uint8_t kControlField1Mask = 0x53;
constexpr std::uint8_t kControlField1Accepted = 0x10;

std::string headerText(const std::vector<std::uint8_t>& datagram)
{
    return utility::HexDump::masked(datagram.data(), std::min<std::size_t>(datagram.size(), 6));
}

/// A view of the APDU's octets (the packet's bytes, which outlive it).
template <class View>
View apduView(const frame::Buffer& apdu)
{
    return View(const_cast<std::uint8_t*>(apdu.getPointer()), apdu.getSize(), frame::Buffer::Reference);
}

// The APDUs that travel as system broadcasts although control field 1 says broadcast.

bool isSystemNetworkParameterBroadcast(const frame::Buffer& apdu)
{
    const auto read = apduView<frame::knx::SystemNetworkParameterRead>(apdu);
    const frame::Buffer testInfo = read.getTestInfo();
    return read.getObjectType() == 0 && read.getPID() == 11 && testInfo.getSize() == 1 && testInfo.get(0) == 0x01;
}

bool isDomainAddressWrite(const frame::Buffer& apdu)
{
    return apduView<frame::knx::DomainAddressSerialNumberWriteIp>(apdu).isValid();
}

/// Tool access, algorithm 1, system broadcast, and service 0 or 2 (bit 2 is not looked at).
bool isSecureSystemBroadcast(const frame::Buffer& apdu)
{
    if (!apduView<frame::knx::SecureApdu>(apdu).isValid())
        return false;
    const std::uint8_t scf = apdu.get(2);
    return (scf & 0x80) != 0 && (scf & 0x08) != 0 && ((scf >> 4) & 0x07) == 1 && ((scf & 0x03) == 0 || (scf & 0x03) == 2);
}

struct SystemBroadcastApdu
{
    std::uint16_t apci;
    bool (*test)(const frame::Buffer& apdu);
};

constexpr SystemBroadcastApdu kSystemBroadcastApdus[] = {
    {0x1C8, &isSystemNetworkParameterBroadcast}, // A_SystemNetworkParameter_Read
    {0x3EE, &isDomainAddressWrite},              // A_DomainAddressSerialNumber_Write (IP)
    {0x3F1, &isSecureSystemBroadcast},           // S-A_Data
};

/// The telegram decoded, changed and encoded again into a new packet.
template <class Change>
std::shared_ptr<KnxPacket> recoded(const std::vector<std::uint8_t>& bytes, Change change)
{
    AnyTelegram telegram;
    telegram.read(bytes);
    change(telegram);
    return std::make_shared<KnxPacket>(telegram);
}

std::uint8_t messageCodeOf(const std::vector<std::uint8_t>& bytes)
{
    knx::BaseTelegramFormatter code;
    code.read(bytes);
    return code.getMessageCode();
}

/// The first up interface with an IPv4 address that is no loopback address and that supports
/// multicast; empty when there is none.
std::string firstMulticastInterface()
{
    for (const Poco::Net::NetworkInterface& candidate : Poco::Net::NetworkInterface::list(true, true))
    {
        if (!candidate.address().isLoopback() && candidate.supportsIPv4() && candidate.supportsMulticast())
            return candidate.address().toString();
    }
    return std::string();
}

} // namespace

const std::string& RoutingPort::ConnectorTypeLabel = RoutingPortKeys::ConnectorTypeLabel;
const std::string& RoutingPort::MulticastAddress = RoutingPortKeys::MulticastAddress;
const std::string& RoutingPort::NetworkInterfaceAddress = RoutingPortKeys::NetworkInterfaceAddress;
const std::string& RoutingPort::TimeToLive = RoutingPortKeys::TimeToLive;
const std::string& RoutingPort::FilterDestination = RoutingPortKeys::FilterDestination;
const std::string& RoutingPort::AutoAdapt = RoutingPortKeys::AutoAdapt;
const std::string& RoutingPort::DelayTime = RoutingPortKeys::DelayTime;
const std::string& RoutingPort::IsSecure = RoutingPortKeys::IsSecure;
const std::string& RoutingPort::BackboneKey = RoutingPortKeys::BackboneKey;
const std::string& RoutingPort::NumberOfRoutingDevices = RoutingPortKeys::NumberOfRoutingDevices;

const std::string RoutingPort::DefaultMulticastAddress = knx::KnxNetIp::SystemSetupMulticastAddress;
const std::string RoutingPort::DefaultNetworkInterface = "0.0.0.0";
// The default individual address 15.15.18 behind two zero octets.
const std::vector<std::uint8_t> RoutingPort::DefaultSerialNumber = {
    static_cast<std::uint8_t>(knx::Maker::ManufacturerCode >> 8),
    static_cast<std::uint8_t>(knx::Maker::ManufacturerCode & 0xFF), 0x00, 0x00, 0xFF, 0x12};
const std::vector<std::uint8_t> RoutingPort::BackboneKeyPlaceholder(16, 0x00);

RoutingPort::RoutingPort()
{
    setRoutingPortPropertyMeta();
}

RoutingPort::~RoutingPort()
{
    try
    {
        stopReinitialization();
        close();
    }
    catch (...)
    {
    }
    deleteChannels();
    stopWorkers();
}

// Settings

void RoutingPort::setRoutingPortPropertyMeta()
{
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(PortTypeDescription, std::string("KNXnet/IP Routing"));
    setProperty(MaskVersion, Poco::UInt32(0xFFFE));
    setProperty(MediaTypes, Poco::UInt32(0x20));
    setProperty(IndividualAddress, Poco::UInt32(DefaultIndividualAddress));
    setProperty(SerialNumber, DefaultSerialNumber);
    setProperty(MulticastAddress, DefaultMulticastAddress);
    setProperty(NetworkInterfaceAddress, DefaultNetworkInterface);
    setProperty(TimeToLive, Poco::UInt32(DefaultTimeToLive));
    setProperty(FilterDestination, true);
    setProperty(AutoAdapt, true);
    setProperty(DelayTime, Poco::UInt32(DefaultDelayTime));
    setProperty(IsSecure, false);
    setProperty(BackboneKey, BackboneKeyPlaceholder);

    const std::pair<const std::string*, const char*> labels[] = {
        {&MulticastAddress, "Multicast Address"},   {&NetworkInterfaceAddress, "Network Interface Address"},
        {&TimeToLive, "Time to Live"},              {&FilterDestination, "Filter Destination IA"},
        {&AutoAdapt, "Auto Adapt"},                 {&DelayTime, "Delay Time"},
        {&IsSecure, "Secure KNXnet/IP Routing"},    {&BackboneKey, "Backbone Key"},
    };
    for (const auto& [key, label] : labels)
    {
        PropertyMeta::setDescription(*this, *key, label);
        PropertyMeta::setReadOnly(*this, *key, false);
    }
    for (const std::string* key : {&Protocol, &SupportedProtocols, &KnxBusState, &AutoAdapt, &DelayTime})
        PropertyMeta::setVisible(*this, *key, false);
    PropertyMeta::setWriteableMode(*this, Layer, 3);
    for (const std::string* key : {&MulticastAddress, &NetworkInterfaceAddress, &TimeToLive, &IsSecure, &BackboneKey})
        PropertyMeta::setWriteableMode(*this, *key, 1);
    PropertyMeta::setAdditionalDescription(
        *this, FilterDestination,
        "Enable or disable filter destination individual address.\n"
        "If enabled individual addressed telegrams for other destinations will not be routed.\n"
        "Only effected, if layer is in link layer. If the layer is raw mode, then all telegrams will be routed.\n"
        "\n"
        "true = enabled:\n"
        "\t- group addressed telegrams and broadcast addressed: route\n"
        "\t- broadcast telegrams: route\n"
        "\t- individual addressed telegrams: route only when destination individual address is our individual "
        "address\n"
        "false = disabled:\n"
        "\t- route all");
    PropertyMeta::setAdditionalDescription(*this, BackboneKey,
                                           "Security backbone key. Used when 'Secure KNXnet / IP Routing' is enabled");
    PropertyMeta::setDescription(*this, NumberOfRoutingDevices, "Number of routing devices");
    PropertyMeta::setReadOnly(*this, NumberOfRoutingDevices, true);
    PropertyMeta::setVisible(*this, IsTLLSupported, false);
    PropertyMeta::setMinimum(*this, BackboneKey, 16);
    PropertyMeta::setMaximum(*this, BackboneKey, 16);
    PropertyMeta::setVisible(*this, IsSecure, false);
    PropertyMeta::setVisible(*this, BackboneKey, false);
    PropertyMeta::setReadOnly(*this, SerialNumber, false);
    PropertyMeta::setWriteableMode(*this, SerialNumber, 1);
}

void RoutingPort::resetPropertiesImpl()
{
    KnxPort::resetPropertiesImpl();
    setRoutingPortPropertyMeta();
}

void RoutingPort::setMulticastAddress(const std::string& address)
{
    if (getProperty(MulticastAddress, Poco::Dynamic::Var()) == address)
        return;
    setProperty(MulticastAddress, address);
    KnxPort::updateSecrets();
}

std::string RoutingPort::getMulticastAddress() const
{
    return getProperty(MulticastAddress).convert<std::string>();
}

void RoutingPort::setNetworkInterface(const std::string& address)
{
    setProperty(NetworkInterfaceAddress, address);
}

std::string RoutingPort::getNetworkInterface() const
{
    return getProperty(NetworkInterfaceAddress).convert<std::string>();
}

void RoutingPort::setTimeToLive(unsigned int ttl)
{
    setProperty(TimeToLive, Poco::UInt32(ttl));
}

unsigned int RoutingPort::getTimeToLive() const
{
    return getProperty(TimeToLive).convert<Poco::UInt32>();
}

void RoutingPort::setDelayTime(unsigned int milliseconds)
{
    setProperty(DelayTime, Poco::UInt32(milliseconds));
}

unsigned int RoutingPort::getDelayTime() const
{
    return getProperty(DelayTime).convert<Poco::UInt32>();
}

void RoutingPort::setFilterDestination(bool on)
{
    setProperty(FilterDestination, on);
}

bool RoutingPort::isFilterDestinationEnabled() const
{
    return getProperty(FilterDestination).convert<bool>();
}

void RoutingPort::setAutoAdapt(bool on)
{
    setProperty(AutoAdapt, on);
}

bool RoutingPort::isAutoAdapt() const
{
    return getProperty(AutoAdapt).convert<bool>();
}

void RoutingPort::setSecure(bool on)
{
    setProperty(IsSecure, on);
}

bool RoutingPort::isSecure() const
{
    return false;
}

void RoutingPort::setBackboneKey(const std::vector<std::uint8_t>& key)
{
    const Poco::Dynamic::Var stored = getProperty(BackboneKey, Poco::Dynamic::Var());
    if (stored.type() == typeid(std::vector<std::uint8_t>) && stored.extract<std::vector<std::uint8_t>>() == key)
        return;
    setProperty(BackboneKey, key);
}

std::vector<std::uint8_t> RoutingPort::getBackboneKey() const
{
    return getProperty(BackboneKey).extract<std::vector<std::uint8_t>>();
}

void RoutingPort::sendTimerNotify(unsigned long, bool, const std::vector<std::uint8_t>&, unsigned short) {}

void RoutingPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == BackboneKey)
        setBackboneKey(value.extract<std::vector<std::uint8_t>>());
    else if (key == MulticastAddress)
        setMulticastAddress(value.convert<std::string>());
    else
        KnxPort::writeProperty(key, value);
}

void RoutingPort::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    KnxPort::getPersistentPropertyKeys(keys);
    keys.insert({IndividualAddress, SerialNumber, MulticastAddress, NetworkInterfaceAddress, TimeToLive,
                 FilterDestination, AutoAdapt, DelayTime, IsSecure, BackboneKey});
}

void RoutingPort::removeSecrets()
{
    KnxPort::removeSecrets();
    setProperty(BackboneKey, BackboneKeyPlaceholder);
}

void RoutingPort::updateSecrets(const std::string&) {}

std::string RoutingPort::getDescription() const
{
    const std::string group = getProperty(MulticastAddress, DefaultMulticastAddress).convert<std::string>();
    const std::string networkInterface =
        getProperty(NetworkInterfaceAddress, DefaultNetworkInterface).convert<std::string>();
    if (isEmpty(NumberOfRoutingDevices))
        return fmt::format("{} on {}", group, networkInterface);
    return fmt::format("{} on {} ({} x)", group, networkInterface,
                       getProperty(NumberOfRoutingDevices).convert<Poco::UInt32>());
}

bool RoutingPort::isEnumerable() const
{
    return true;
}

bool RoutingPort::isSideEffectFreeEnumerable() const
{
    return true;
}

void RoutingPort::enumerateImpl(std::vector<utility::PropertyCollection>& out)
{
    RoutingPortEnumerator::enumerate(out);
}

// Interface hooks: the port is its own interface.

void RoutingPort::setIndividualAddressImpl(unsigned int address)
{
    setProperty(IndividualAddress, Poco::UInt32(address));
}

void RoutingPort::setSerialNumberImpl(const Poco::Dynamic::Var&) {}

void RoutingPort::getSerialNumberImpl(std::vector<std::uint8_t>& serialNumber)
{
    serialNumber = DefaultSerialNumber;
}

void RoutingPort::setManufacturerIdImpl(unsigned int)
{
    throw WriteLocalDeviceMgmtException("Manufacturer id is read only");
}

unsigned int RoutingPort::getManufacturerIdImpl()
{
    return knx::Maker::ManufacturerCode;
}

unsigned int RoutingPort::getMaxApduLengthImpl()
{
    return MaxApduLengthValue;
}

unsigned int RoutingPort::readSupportedProtocolsImpl()
{
    return Emi::cEMI;
}

void RoutingPort::writeProtocolImpl(unsigned int) {}

unsigned int RoutingPort::readProtocolImpl()
{
    return Emi::cEMI;
}

unsigned int RoutingPort::readSupportedLayersImpl()
{
    return kSupportedLayers;
}

unsigned int RoutingPort::writeLayerImpl(unsigned int layer)
{
    return layer;
}

unsigned int RoutingPort::readLayerImpl()
{
    return knx::KnxLayer::LinkLayer;
}

// Open and close

void RoutingPort::open(const std::string& multicastAddress, const std::string& networkInterface)
{
    setProperty(MulticastAddress, multicastAddress);
    setProperty(NetworkInterfaceAddress, networkInterface);
    open();
}

bool RoutingPort::isOpenImpl() const
{
    return _open.load();
}

std::string RoutingPort::chooseInterface(const std::string& configured)
{
    if (!Poco::Net::IPAddress(configured).isWildcard())
        return configured;
    const std::string chosen = firstMulticastInterface();
    if (chosen.empty())
        return configured;
    setNetworkInterface(chosen);
    return chosen;
}

std::unique_ptr<KnxNetIpRoutingChannel> RoutingPort::openChannel(const std::string& group,
                                                                 const std::string& networkInterface,
                                                                 unsigned int ttl, bool systemSetup,
                                                                 boost::signals2::scoped_connection& rx,
                                                                 boost::signals2::scoped_connection& events)
{
    auto channel = std::make_unique<KnxNetIpRoutingChannel>();
    channel->setSystemSetupChannel(systemSetup);
    channel->open(group, networkInterface, ttl);
    rx = channel->getPacketSignalRx().connect([this](std::shared_ptr<connector::Packet> packet) { onRcvdPacket(packet); });
    events = channel->getEventSignal().connect([this](unsigned long event) { routeEvent(event); });
    return channel;
}

void RoutingPort::openImpl()
{
    // Secure routing would run in the clear: refused before any socket exists.
    if (getProperty(IsSecure, false).convert<bool>())
        throw AccessPortException("Security is not supported");
    std::lock_guard<std::mutex> lock(_transmitMutex);
    deleteChannels();
    try
    {
        const std::string group = getMulticastAddress();
        const unsigned int ttl = getTimeToLive();
        const std::string networkInterface = chooseInterface(getNetworkInterface());
        _mainChannel = openChannel(group, networkInterface, ttl, false, _mainRx, _mainEvents);
        if (group != knx::KnxNetIp::SystemSetupMulticastAddress)
            _systemSetupChannel = openChannel(knx::KnxNetIp::SystemSetupMulticastAddress, networkInterface, ttl,
                                              true, _systemSetupRx, _systemSetupEvents);
        KnxPort::openImpl();
    }
    catch (...)
    {
        deleteChannels();
        throw;
    }
    _open = true;
}

void RoutingPort::closeImpl()
{
    std::lock_guard<std::mutex> lock(_transmitMutex);
    deleteChannels();
    _open = false;
}

void RoutingPort::deleteChannels()
{
    _mainRx.disconnect();
    _mainEvents.disconnect();
    _systemSetupRx.disconnect();
    _systemSetupEvents.disconnect();
    _mainChannel.reset();
    _systemSetupChannel.reset();
}

// Transmission

void RoutingPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    const std::shared_ptr<KnxPacket> telegram = KnxPacket::convert(packet);
    if (!telegram)
        return;
    std::lock_guard<std::mutex> lock(_transmitMutex);
    try
    {
        waitElapsedDelay();
        sendPacketToBus(telegram);
        _lastTransmission.update();
    }
    catch (const Poco::Exception& e)
    {
        if (logger().information())
            logger().information(fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void RoutingPort::waitElapsedDelay()
{
    const Poco::Timestamp::TimeDiff delay = static_cast<Poco::Timestamp::TimeDiff>(getDelayTime()) * 1000;
    const Poco::Timestamp::TimeDiff rest = delay - _lastTransmission.elapsed();
    // Whole milliseconds, rounded up so that the delay is never cut short; a rest below 1 ms is
    // not slept. std::this_thread::sleep_for resumes after a signal by itself.
    if (rest >= 1000)
        std::this_thread::sleep_for(std::chrono::milliseconds((rest + 999) / 1000));
}

void RoutingPort::sendPacketToBus(const std::shared_ptr<KnxPacket>& packet)
{
    const std::shared_ptr<KnxPacket> adapted = isAutoAdapt() ? createAdaptedTelegram(packet) : packet;
    const std::shared_ptr<KnxNetIpPacket> frame = wrapKnxPacket(adapted);
    sendToChannel(frame->getBuffer());
    routeTx(packet);
    routeDummyConfirm(adapted);
}

void RoutingPort::sendToChannel(const std::vector<std::uint8_t>& frame)
{
    if (logger().debug())
        logger().information(fmt::format("KNXNet/IP tx: {}", utility::HexDump::masked(frame.data(), frame.size())));
    if (!_mainChannel)
        throw PortOpenException("The routing channel is not open");
    _mainChannel->send(std::make_shared<KnxNetIpPacket>(frame));
}

std::shared_ptr<KnxPacket> RoutingPort::createAdaptedTelegram(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        const std::vector<std::uint8_t>& bytes = packet->getBuffer();
        const std::uint8_t code = messageCodeOf(bytes);
        if (code != knx::cemi::LDataReq && code != knx::cemi::LDataInd && code != kLRawReq)
            return packet;
        return recoded(bytes, [this](AnyTelegram& telegram) {
            telegram.setMessageCode(knx::cemi::LDataInd);
            telegram.setRepeatFlag(1);
            if (telegram.getSrcAddress() == 0)
                telegram.setSrcAddress(static_cast<std::uint16_t>(getIndividualAddress()));
        });
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
    return packet;
}

std::uint16_t RoutingPort::routingServiceType(const std::vector<std::uint8_t>& cemi)
{
    try
    {
        const frame::knx::LPDU lpdu(const_cast<std::uint8_t*>(cemi.data()), cemi.size(), frame::Buffer::Reference);
        if (cemi.empty() || !lpdu.isValid())
            return kRoutingIndication;
        if (lpdu.getControlField1().getSystemBroadcastFlag() == 0)
            return kRoutingSystemBroadcast;
        if (!lpdu.hasApdu())
            return kRoutingIndication;
        const std::uint16_t apci = frame::knx::getApci(lpdu);
        for (const SystemBroadcastApdu& candidate : kSystemBroadcastApdus)
        {
            if (candidate.apci == apci)
                return candidate.test(lpdu.getApduBuffer(false)) ? kRoutingSystemBroadcast : kRoutingIndication;
        }
    }
    catch (const Poco::Exception&)
    {
    }
    return kRoutingIndication;
}

std::shared_ptr<KnxNetIpPacket> RoutingPort::wrapKnxPacket(const std::shared_ptr<KnxPacket>& packet)
{
    const std::vector<std::uint8_t>& cemi = packet->getBuffer();
    const frame::knxnetip::KnxNetIpFrame frame(static_cast<knx::ServiceType>(routingServiceType(cemi)), cemi);
    return std::make_shared<KnxNetIpPacket>(frame.getPointer(), frame.getSize());
}

void RoutingPort::routeDummyConfirm(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        const std::vector<std::uint8_t>& bytes = packet->getBuffer();
        if (messageCodeOf(bytes) != knx::cemi::LDataInd)
            return;
        KnxPort::routeRx(recoded(bytes, [](AnyTelegram& telegram) {
            telegram.setMessageCode(knx::cemi::LDataCon);
            telegram.setRepeatFlag(1);
        }));
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
}

// Reception

void RoutingPort::onRcvdPacket(const std::shared_ptr<connector::Packet>& packet)
{
    using Handler = void (RoutingPort::*)(frame::knxnetip::KnxNetIpFrame&);
    struct Dispatch
    {
        std::uint16_t serviceType;
        Handler handler; // null: passed over without a log line
    };
    static constexpr Dispatch kDispatch[] = {
        {kRoutingIndication, &RoutingPort::onRcvdRoutingIndication},
        {kRoutingSystemBroadcast, &RoutingPort::onRcvdRoutingSystemBroadcast},
        {0x0201, nullptr}, // SEARCH_REQUEST
        {0x020B, nullptr}, // SEARCH_REQUEST_EXTENDED
        {0x0950, &RoutingPort::onRcvdSecureWrapper},
        {0x0955, &RoutingPort::onRcvdTimerNotify},
    };

    const auto datagram = std::dynamic_pointer_cast<KnxNetIpPacket>(packet);
    if (!datagram)
        return;
    routeTransportPacketRx(datagram);
    std::vector<std::uint8_t>& bytes = datagram->getBuffer();
    frame::knxnetip::KnxNetIpFrame frame(bytes.data(), bytes.size(), frame::Buffer::Reference);
    if (frame::knxnetip::checkDatagram(bytes.data(), bytes.size()) != frame::knxnetip::DatagramCheck::Valid)
    {
        poco_warning(logger(), fmt::format("Rcvd invalid KNXnet/IP header: {}", headerText(bytes)));
    }
    const std::uint16_t serviceType = frame.getServiceTypeId();
    const auto entry = std::find_if(std::begin(kDispatch), std::end(kDispatch),
                                    [&](const Dispatch& d) { return d.serviceType == serviceType; });
    if (entry == std::end(kDispatch))
    {
        poco_warning(logger(), fmt::format("Received unexpected frame {}", serviceType));
        return;
    }
    if (entry->handler != nullptr)
        (this->*(entry->handler))(frame);
}

void RoutingPort::onRcvdRoutingIndication(frame::knxnetip::KnxNetIpFrame& frame)
{
    auto telegram = std::make_shared<KnxPacket>(frame.getBody().getVector());
    if (shouldRoute(telegram))
        KnxPort::routeRx(telegram);
}

void RoutingPort::onRcvdRoutingSystemBroadcast(frame::knxnetip::KnxNetIpFrame& frame)
{
    KnxPort::routeRx(std::make_shared<KnxPacket>(frame.getBody().getVector()));
}

void RoutingPort::onRcvdSecureWrapper(frame::knxnetip::KnxNetIpFrame&)
{
    throw AccessPortException("Security is not supported");
}

void RoutingPort::onRcvdTimerNotify(frame::knxnetip::KnxNetIpFrame&)
{
    throw AccessPortException("Security is not supported");
}

bool RoutingPort::shouldRoute(const std::shared_ptr<KnxPacket>& packet)
{
    try
    {
        if (getLayer() != knx::KnxLayer::LinkLayer)
            return true;
        std::vector<std::uint8_t>& bytes = packet->getBuffer();
        const frame::knx::LPDU telegram(bytes.data(), bytes.size(), frame::Buffer::Reference);
        if (bytes.empty() || bytes[0] != knx::cemi::LDataInd || !telegram.isValid())
            return false;
        const std::uint8_t controlField1 = telegram.getControlField1().getPointer()[0];
        return (controlField1 & kControlField1Mask) == kControlField1Accepted && shouldRouteDestinationAddress(telegram);
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), e.displayText());
    }
    return false;
}

bool RoutingPort::shouldRouteDestinationAddress(const frame::knx::LPDU& telegram) const
{
    if (!getProperty(FilterDestination, true).convert<bool>())
        return true;
    if (telegram.getControlField2().getDestinationAddressType() == 1)
        return true;
    const unsigned int own = getProperty(IndividualAddress, DefaultIndividualAddress).convert<unsigned int>();
    return telegram.getDestination() == own;
}

} // namespace tarvo::access
