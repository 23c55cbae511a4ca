#include "access/usb/UsbPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "access/core/TransportPacket.h"
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/DeviceFeaturePacket.h"
#include "access/usb/UsbPortEnumerator.h"
#include "access/usb/UsbPortKeys.h"
#include "access/usb/UsbPortTransportDriver.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "frame/usb/HIDReportFrameBase.h"
#include "knx/AddressFormatter.h"
#include "knx/DPT_Media.h"
#include "knx/KnxLayer.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.UsbPort");
    return instance;
}

// Inside the port's own scope `Protocol` and `Layer` name its property keys.
using Emi = Protocol;
using LayerCode = knx::KnxLayer;

constexpr unsigned int kFeatureTimeout = 1000;
constexpr unsigned int kSlowFeatureTimeout = 2000;
constexpr int kSupportedProtocolReads = 4;

/// A protocol code of the port and the EMI id the interface uses for it.
struct EmiType
{
    unsigned int protocol;
    std::uint8_t emiId;
};
constexpr std::array<EmiType, 3> kEmiTypes{{{Emi::EMI1, 1}, {Emi::cEMI, 3}, {Emi::None, 0}}};

/// The mask version a cEMI interface of this medium is taken to have when it tells none.
constexpr std::array<std::pair<unsigned int, unsigned int>, 3> kAssumedMaskVersions{{
    {2, 0x0310},  // TP
    {4, 0x1310},  // PL
    {16, 0x2310}, // RF
}};

/// The value cached under the key, or the open transport's value, stored first.
template <typename T, typename Read>
T cachedTransportValue(UsbPort& port, const std::string& key, Read read)
{
    if (!port.isEmpty(key))
        return port.getProperty(key).convert<T>();
    const T value = read(*port.getTransport());
    port.setProperty(key, value);
    return value;
}

} // namespace

const std::string& UsbPort::ConnectorTypeLabel = UsbPortKeys::ConnectorTypeLabel;
const std::string& UsbPort::KnxUsbIndex = UsbPortKeys::KnxUsbIndex;
const std::string& UsbPort::UsbVendorId = UsbPortKeys::UsbVendorId;
const std::string& UsbPort::UsbProductId = UsbPortKeys::UsbProductId;
const std::string& UsbPort::UsbManufacturerString = UsbPortKeys::UsbManufacturerString;
const std::string& UsbPort::UsbProductString = UsbPortKeys::UsbProductString;
const std::string& UsbPort::UsbSerialNumberString = UsbPortKeys::UsbSerialNumberString;

// The second of this library's own interfaces answers feature reads slowly.
const std::vector<io::usb::UsbVendors::Device> UsbPort::SlowFeatureInterfaces = {{OwnUsbVendorId, 0x0002}};

UsbPort::UsbPort()
{
    initUsbPortProperties();
}

UsbPort::~UsbPort()
{
    try
    {
        stopReinitialization();
        close();
    }
    catch (...)
    {
    }
    stopWorkers();
}

void UsbPort::initUsbPortProperties()
{
    setProperty(PortType, ConnectorTypeLabel);
    setProperty(PortTypeDescription, std::string("KNX USB"));
    setProperty(Protocol, Poco::UInt32(0));
    setProperty(Layer, Poco::UInt32(0));
    setProperty(KnxUsbIndex, Poco::Int32(0));

    const std::pair<const std::string*, const char*> described[] = {
        {&KnxUsbIndex, "USB Index (internal)"},
        {&UsbVendorId, "USB Vendor Id"},
        {&UsbProductId, "USB Product Id"},
    };
    for (const auto& [key, text] : described)
    {
        PropertyMeta::setDescription(*this, *key, text);
        PropertyMeta::setReadOnly(*this, *key, true);
    }
    for (const std::string* key : {&UsbManufacturerString, &UsbProductString, &UsbSerialNumberString})
        PropertyMeta::setVisible(*this, *key, false);
    PropertyMeta::setReadOnly(*this, SerialNumber, false);
    PropertyMeta::setWriteableMode(*this, SerialNumber, 2);
}

void UsbPort::resetPropertiesImpl()
{
    KnxPort::resetPropertiesImpl();
    initUsbPortProperties();
}

void UsbPort::open(int index)
{
    setProperty(KnxUsbIndex, Poco::Int32(index));
    open();
}

unsigned int UsbPort::getUsbIndex() const
{
    return getProperty(KnxUsbIndex, 0).convert<unsigned int>();
}

unsigned int UsbPort::getUsbVendorId()
{
    return cachedTransportValue<Poco::UInt32>(*this, UsbVendorId, [](UsbPortTransport& t) { return t.getVendorId(); });
}

unsigned int UsbPort::getUsbProductId()
{
    return cachedTransportValue<Poco::UInt32>(*this, UsbProductId,
                                              [](UsbPortTransport& t) { return t.getProductId(); });
}

std::string UsbPort::getUsbManufacturerString()
{
    return cachedTransportValue<std::string>(*this, UsbManufacturerString,
                                             [](UsbPortTransport& t) { return t.getUsbManufacturerString(); });
}

std::string UsbPort::getUsbProductString()
{
    return cachedTransportValue<std::string>(*this, UsbProductString,
                                             [](UsbPortTransport& t) { return t.getUsbProductString(); });
}

std::string UsbPort::getUsbSerialNumberString()
{
    return cachedTransportValue<std::string>(*this, UsbSerialNumberString,
                                             [](UsbPortTransport& t) { return t.getUsbSerialNumberString(); });
}

std::string UsbPort::getDescription() const
{
    const unsigned int number = getUsbIndex() + 1;
    if (isEmpty(IndividualAddress) || isEmpty(MediaTypes))
        return fmt::format("USB{}", number);
    std::string address;
    try
    {
        address = knx::AddressFormatter::formatIndividual(getProperty(IndividualAddress).convert<unsigned int>());
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Error while reading the individual address: {}", e.displayText()));
    }
    const auto media = getProperty(MediaTypes, 0).convert<Poco::UInt16>();
    return fmt::format("USB{} ({}) {}", number, knx::DPT_Media::getMediaString(media), address);
}

bool UsbPort::isEnumerable() const
{
    return true;
}

bool UsbPort::isSideEffectFreeEnumerable() const
{
    return true;
}

void UsbPort::enumerateImpl(std::vector<utility::PropertyCollection>& out)
{
    UsbPortEnumerator::enumerate(out, true);
}

// Transport

void UsbPort::setTransport(std::shared_ptr<UsbPortTransport> transport)
{
    _rxConnection.disconnect();
    _txConnection.disconnect();
    _transportEventConnection.disconnect();
    std::atomic_store(&_transport, transport);
    if (!transport)
        return;
    _rxConnection =
        transport->getPacketSignalRx().connect([this](std::shared_ptr<connector::Packet> p) { onRxPacket(p); });
    _txConnection =
        transport->getPacketSignalTx().connect([this](std::shared_ptr<connector::Packet> p) { onTxPacket(p); });
    _transportEventConnection = transport->getEventSignal().connect([this](unsigned long e) { onEvent(e); });
    transport->enableSignals(true);
}

std::shared_ptr<UsbPortTransport> UsbPort::getTransport() const
{
    auto transport = std::atomic_load(&_transport);
    if (!transport)
        throw Poco::NullPointerException("transport_");
    return transport;
}

void UsbPort::releaseTransport()
{
    _rxConnection.disconnect();
    _txConnection.disconnect();
    _transportEventConnection.disconnect();
    const auto transport = std::atomic_exchange(&_transport, std::shared_ptr<UsbPortTransport>());
    if (transport)
        transport->close();
}

bool UsbPort::isOpenImpl() const
{
    return static_cast<bool>(std::atomic_load(&_transport));
}

// Open and close

void UsbPort::openImpl()
{
    if (!std::atomic_load(&_transport))
        setTransport(std::make_shared<UsbPortTransportDriver>());
    try
    {
        getTransport()->openDevice(getProperty(KnxUsbIndex).convert<Poco::UInt32>());
    }
    catch (const Poco::Exception& e)
    {
        closeImpl();
        poco_error(logger(), fmt::format("Error in openImpl(): {}", e.displayText()));
        raiseError(e);
    }
    try
    {
        // Learnt afresh: another interface may sit at this index now.
        notifyBusState(KnxBusStates::Unknown);
        removeProperty(IndividualAddress);
        tryReadBusState();
        KnxPort::openImpl();
        try
        {
            getIndividualAddress();
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), fmt::format("Error while reading the individual address: {}", e.displayText()));
        }
    }
    catch (...)
    {
        // A port whose open failed must not stay bound to the device: it would count as
        // open, keep its receive worker and turn the next open into a no-op.
        closeImpl();
        throw;
    }
}

void UsbPort::closeImpl()
{
    try
    {
        if (getProtocol() == Emi::cEMI)
        {
            try
            {
                getLocalDeviceManager().writeLayer(LayerCode::None);
            }
            catch (const WriteLocalDeviceMgmtException&)
            {
            }
        }
        else
        {
            writeProtocolImpl(Emi::None);
        }
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Warning ignore error while closing, {}", e.displayText()));
    }
    if (!std::atomic_load(&_transport))
        throw Poco::NullPointerException("transport_");
    releaseTransport();
    KnxPort::closeImpl();
}

// Telegrams

void UsbPort::txImpl(std::shared_ptr<connector::Packet> packet)
{
    try
    {
        sendWithConfirm(packet, [this, &packet](const std::shared_ptr<KnxPacket>& converted) {
            transmit(converted, KnxPacket::convert(packet));
        });
    }
    catch (const Poco::Exception& e)
    {
        poco_error(logger(), fmt::format("Error in txImpl, {}", e.displayText()));
        raiseError(e);
    }
}

void UsbPort::sendKnxToBus(const std::shared_ptr<KnxPacket>& packet)
{
    if (packet)
        transmit(wrapToInterfaceEmiFormat(packet), packet);
}

void UsbPort::transmit(const std::shared_ptr<KnxPacket>& converted, const std::shared_ptr<KnxPacket>& telegram)
{
    if (!converted)
        return;
    std::vector<std::shared_ptr<TransportPacket>> reports;
    UsbPortTransport::createReports(reports, converted->getBuffer(), frame::usb::ProtocolKnxTunnel,
                                    convertEmiTypeToInterfaceFormat(getProtocol()));
    if (const auto transport = std::atomic_load(&_transport))
    {
        transport->sendReports(reports);
    }
    else
    {
        for (std::size_t i = 0; i < reports.size(); ++i)
            poco_warning(logger(), "sendKnxToBus but transport is not open. Ignore it");
    }
    routeTx(telegram);
}

void UsbPort::onRxPacket(std::shared_ptr<connector::Packet> packet)
{
    if (const auto telegram = KnxPacket::convert(packet))
    {
        if (const auto cemi = wrapFromInterfaceEmiFormat(telegram, true))
            routeRx(cemi);
    }
    else if (const auto feature = DeviceFeaturePacket::convert(packet))
    {
        // Responses are taken by the waiting reader from its own queue on the transport.
        const std::vector<std::uint8_t>& bytes = feature->getBuffer();
        if (feature->getServiceId() == DeviceFeaturePacket::Info && !bytes.empty())
            onFeatureInfo(bytes[0], std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()));
    }
    else if (const auto report = TransportPacket::convert(packet))
    {
        routeTransportPacketRx(report);
    }
}

void UsbPort::onTxPacket(std::shared_ptr<connector::Packet> packet)
{
    if (const auto report = TransportPacket::convert(packet))
        routeTransportPacketTx(report);
}

void UsbPort::onEvent(unsigned long event)
{
    routeEvent(event);
}

void UsbPort::onFeatureInfo(std::uint8_t feature, const std::vector<std::uint8_t>& value)
{
    if (feature != FeatureBusConnectionState || value.empty())
        return;
    if (value[0] == 1)
        notifyBusState(KnxBusStates::Connected);
    else if (value[0] == 0)
        notifyBusState(KnxBusStates::Disconnected);
    else
        notifyBusState(KnxBusStates::Unknown);
}

// Device-feature service

unsigned int UsbPort::getFeatureRequestTimeout()
{
    const io::usb::UsbVendors::Device device{getUsbVendorId(), getUsbProductId()};
    const bool slow =
        std::find(SlowFeatureInterfaces.begin(), SlowFeatureInterfaces.end(), device) != SlowFeatureInterfaces.end();
    return slow ? kSlowFeatureTimeout : kFeatureTimeout;
}

void UsbPort::readFeature(std::uint8_t feature, std::vector<std::uint8_t>& value)
{
    if (!std::atomic_load(&_transport))
    {
        poco_warning(logger(), "readFeature but transport is not open. Ignore it");
        return;
    }
    const unsigned int timeout = getFeatureRequestTimeout();
    // Registered before the Get goes out, so that an answer at once is not missed.
    connector::ScopedQueueConnectorRxQueue queue(*getTransport());
    sendGetFeature(feature);
    const auto answer = DeviceFeaturePacket::convert(
        connector::waitPacket(queue, timeout, [](const std::shared_ptr<connector::Packet>& packet) {
            const auto candidate = DeviceFeaturePacket::convert(packet);
            return candidate && candidate->getServiceId() == DeviceFeaturePacket::Response;
        }));
    const std::vector<std::uint8_t>& bytes = answer->getBuffer();
    if (bytes.empty() || bytes[0] != feature)
        raiseError(AccessPortException("Unexpected Feature Response"));
    value.assign(bytes.begin() + 1, bytes.end());
}

void UsbPort::sendFeature(std::uint8_t service, const std::vector<std::uint8_t>& body)
{
    std::vector<std::shared_ptr<TransportPacket>> reports;
    UsbPortTransport::createReports(reports, body, frame::usb::ProtocolDeviceFeature, service);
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
    return static_cast<std::uint16_t>((value[0] << 8) | value[1]);
}

std::uint16_t UsbPort::readFeatureSuppEmiType()
{
    return readFeatureWord(FeatureSupportedEmiTypes);
}

void UsbPort::readBusState()
{
    std::vector<std::uint8_t> value;
    readFeature(FeatureBusConnectionState, value);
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

// Protocols and layers

std::uint8_t UsbPort::convertEmiTypeToInterfaceFormat(unsigned int protocol)
{
    for (const EmiType& type : kEmiTypes)
        if (type.protocol == protocol)
            return type.emiId;
    raiseError(UnsupportedProtocolException(std::string()));
}

unsigned int UsbPort::convertEmiTypeToInternalFormat(std::uint8_t emiType)
{
    for (const EmiType& type : kEmiTypes)
        if (type.emiId == emiType)
            return type.protocol;
    raiseError(UnsupportedProtocolException(std::string()));
}

unsigned int UsbPort::convertSupportedProtocolsToInternalFormat(unsigned int emiTypes)
{
    // Bit 0 EMI1 and bit 2 cEMI sit where the port's codes have them.
    return emiTypes & (Emi::EMI1 | Emi::cEMI);
}

unsigned int UsbPort::readSupportedProtocolsImpl()
{
    poco_information(logger(), "readSupportedProtocolsImpl");
    unsigned int emiTypes = 0;
    for (int attempt = 1; attempt <= kSupportedProtocolReads; ++attempt)
    {
        emiTypes = readFeatureSuppEmiType();
        if (emiTypes != 0)
            break;
        if (attempt < kSupportedProtocolReads)
            poco_warning(logger(), "Warning! Rcvd supported protocols is 0. Try it again.(Reason: No bus connection "
                                   "or device error)");
        else
            poco_error(logger(), "rcvd supported protocols is 0");
    }
    unsigned int protocols = convertSupportedProtocolsToInternalFormat(emiTypes);
    if (isProtocolSupported(protocols, Emi::EMI1) || isProtocolSupported(protocols, Emi::EMI2))
        protocols |= Emi::None;
    return protocols;
}

void UsbPort::writeProtocolImpl(unsigned int protocol)
{
    sendSetFeature({FeatureActiveEmiType, convertEmiTypeToInterfaceFormat(protocol)});
}

unsigned int UsbPort::readProtocolImpl()
{
    std::vector<std::uint8_t> value;
    readFeature(FeatureActiveEmiType, value);
    if (value.empty())
        throw Poco::Exception("Buffer Overrun");
    return convertEmiTypeToInternalFormat(value[0]);
}

unsigned int UsbPort::readSupportedLayersImpl()
{
    const unsigned int protocol = getProtocol();
    if (protocol == Emi::EMI1)
        return LayerCode::LinkLayer | LayerCode::Busmonitor;
    if (protocol != Emi::cEMI)
        return 0;
    try
    {
        return getLocalDeviceManager().readSupportedLayers() | LayerCode::None;
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Read supported layers failed, assume link layer, busmonitor and raw: {}",
                                           e.displayText()));
        return LayerCode::LinkLayer | LayerCode::Busmonitor | LayerCode::Raw | LayerCode::None;
    }
}

unsigned int UsbPort::readMaskVersionImpl()
{
    poco_information(logger(), "UsbPort::readMaskVersionImpl(.)");
    try
    {
        return readFeatureWord(FeatureMaskVersion);
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Read mask version via 'Device Feature Get' failed: {}; -> Workaround, "
                                           "try via LocalDeviceManager",
                                           e.displayText()));
    }
    try
    {
        return getLocalDeviceManager().readMaskVersion();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(logger(), fmt::format("Read mask version via 'LocalDeviceManager' failed: {}", e.displayText()));
        if (getProtocol() != Emi::cEMI)
            throw;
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
    if (protocol == Emi::EMI1 || protocol == Emi::EMI2)
    {
        try
        {
            return readFeatureWord(FeatureManufacturerCode);
        }
        catch (const Poco::Exception& e)
        {
            poco_information(logger(), fmt::format("Read manufacturer id via 'Device Feature Get' failed: {}; -> Try "
                                                   "via LocalDeviceManager",
                                                   e.displayText()));
        }
    }
    return KnxPort::getManufacturerIdImpl();
}

} // namespace tarvo::access
