#include "access/core/KnxPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "access/core/TransportPacket.h"
#include "access/core/details/RfDomainAddressFilter.h"
#include "access/ldm/LinkLayerManagement.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "knx/BaseTelegramFormatter.h"
#include "knx/DPT_Media.h"
#include "knx/KnxLayer.h"
#include "knx/MaskVersion.h"
#include "knx/TelegramConverter.h"
#include "knx/cemi/TelegramView.h"
#include "stack/core/KnxStack.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <array>
#include <exception>
#include <map>
#include <typeinfo>

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

/// Runs a best-effort step of the open sequence: a failure is logged as a warning and the
/// sequence goes on.
template <class Step>
void bestEffort(Poco::Logger& log, Step&& step)
{
    try
    {
        step();
    }
    catch (const Poco::Exception& e)
    {
        poco_warning(log, e.displayText());
    }
}

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxPort");
    return instance;
}

std::shared_ptr<stack::AbstractStack> createKnxStack(connector::QueueConnector& port)
{
    return std::make_shared<stack::KnxStack>(port);
}

constexpr unsigned int kProtocolEmi1 = 1;
constexpr unsigned int kProtocolEmi2 = 2;
constexpr unsigned int kProtocolCemi = 4;
constexpr unsigned int kProtocolNone = 16;
constexpr unsigned int kLayerLink = 1;
constexpr unsigned int kLayerBusmonitor = 2;
constexpr unsigned int kLayerRaw = 4;
constexpr unsigned int kLayerLocalTransport = 32;
constexpr unsigned int kLayerNone = 0x8000;
constexpr unsigned int kLayerObjectServer = 0x1000000;

constexpr std::uint8_t kLRawReq = 0x10;
constexpr std::uint8_t kResetInd = 0xF0;
constexpr std::uint8_t kConnectInd = 0xD5;
constexpr std::uint8_t kDisconnectInd = 0xD7;

/// The first of `order` that `supported` holds, 0 when none.
template <std::size_t N>
unsigned int firstSupported(unsigned int supported, const std::array<unsigned int, N>& order)
{
    for (unsigned int candidate : order)
        if (KnxPort::isProtocolSupported(supported, candidate))
            return candidate;
    return 0;
}

/// The entries of `order` that the mask holds, or all of them for an empty mask.
template <std::size_t N, typename Describe>
void appendEntries(PropertyMeta::EnumItems& items, unsigned int mask, const std::array<unsigned int, N>& order,
                   Describe describe)
{
    for (unsigned int value : order)
        if (mask == 0 || (mask & value) == value)
            items.emplace_back(describe(value), value);
}

/// Stores the value under the key and hands it back.
template <typename T>
T cache(utility::PropertyCollection& properties, const std::string& key, const T& value)
{
    properties.setProperty(key, Poco::Dynamic::Var(value));
    return value;
}

/// The byte vector cached under the key, read with `read` when the key is empty.
template <typename Read>
const std::vector<std::uint8_t>& cachedBytes(const utility::PropertyCollection& properties, const std::string& key,
                                             std::vector<std::uint8_t>& bytes, Read read)
{
    if (properties.isEmpty(key))
        read(bytes);
    else
        bytes = properties.getProperty(key).extract<std::vector<std::uint8_t>>();
    return bytes;
}

/// The value under the key, or `fallback` when the key is absent or holds an empty value.
/// The receive route reads its settings this way: a setting someone emptied must not make
/// the interface's receive thread fail.
template <typename T>
T valueOr(const utility::PropertyCollection& properties, const std::string& key, T fallback)
{
    const Poco::Dynamic::Var value = properties.getProperty(key, Poco::Dynamic::Var());
    return value.isEmpty() ? fallback : value.convert<T>();
}

/// The telegram in the other form for an EMI1 or EMI2 interface (a new packet), or the
/// given packet itself for any other protocol and when the conversion fails; a failure is
/// logged at error priority when `log` is set. The converter also fails with standard
/// exceptions (a truncated busmonitor frame), and none may reach the thread that sends or
/// receives.
template <typename Protocol, typename Emi1, typename Emi2>
std::shared_ptr<KnxPacket> convertedOr(const std::shared_ptr<KnxPacket>& packet, bool log, Protocol protocol,
                                       Emi1 emi1, Emi2 emi2)
{
    try
    {
        const unsigned int code = protocol();
        if (code != kProtocolEmi1 && code != kProtocolEmi2)
            return packet;
        auto converted = std::make_shared<KnxPacket>(0ul);
        if (code == kProtocolEmi1)
            emi1(packet->getBuffer(), converted->getBuffer());
        else
            emi2(packet->getBuffer(), converted->getBuffer());
        return converted;
    }
    catch (const Poco::Exception& e)
    {
        if (log)
        {
            poco_error(logger(), e.displayText());
        }
    }
    catch (const std::exception& e)
    {
        if (log)
        {
            poco_error(logger(), e.what());
        }
    }
    return packet;
}

// Keys with a default; the interface keys stay empty until read or written.
struct KeyMeta
{
    const std::string* key;
    const char* description;
    bool readOnly;
    bool visible;
    unsigned int writeableMode;
};

} // namespace

const std::string KnxPort::ConnectorTypeLabel = "KnxPort";
const std::string KnxPort::LDataConfirmTimeout = "knx.l_data_confirm_timeout";
const std::string KnxPort::LazyConfirm = "knx.lazy_confirm";
const std::string KnxPort::AutoReinitializeAfterReset = "knx.auto_reinitialize_after_reset";
const std::string KnxPort::FilterRfDomainAddress = "knx.filter_rf_domain_address";
const std::string KnxPort::KnxBusState = "knx.knx_bus_state";
const std::string KnxPort::RouteTransportPacket = "knx.route_transport_packet";
const std::string KnxPort::KeyringId = "knx.keyring_id";
const std::string KnxPort::SupportedProtocols = "knx.supported_protocols";
const std::string KnxPort::Protocol = "knx.protocol";
const std::string KnxPort::SupportedLayers = "knx.supported_layers";
const std::string KnxPort::Layer = "knx.layer";
const std::string KnxPort::IsTLLSupported = "knx.is_tll_supported";
const std::string KnxPort::MaskVersion = "knx.mask_version";
const std::string KnxPort::MediaTypes = "knx.media_types";
const std::string KnxPort::IndividualAddress = "knx.individual_address";
const std::string KnxPort::PlDomainAddress = "knx.pl_domain_address";
const std::string KnxPort::RfDomainAddress = "knx.rf_domain_address";
const std::string KnxPort::SerialNumber = "knx.serial_number";
const std::string KnxPort::ManufacturerId = "knx.manufacturer_id";
const std::string KnxPort::ProgrammingMode = "knx.programming_mode";
const std::string KnxPort::MaxApduLength = "knx.max_apdu_length";
const std::string KnxPort::UseDataSec = "knx.use_data_sec";

KnxPort::KnxPort() : KnxPort(LocalDeviceManager::defaultCreators()) {}

KnxPort::KnxPort(LocalDeviceManager::Creators creators)
    : AccessPort(&createKnxStack), _localDeviceManager(*this, std::move(creators))
{
    initKnxPortProperties();
    connectEventSignal();
}

KnxPort::~KnxPort()
{
    try
    {
        disconnectEventSignal();
    }
    catch (...)
    {
    }
    try
    {
        stopReinitialization();
    }
    catch (...)
    {
    }
    stopWorkers();
}

void KnxPort::stopReinitialization()
{
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(_reinitMutex);
        _reinitStopped = true;
        running = std::move(_reinitThread);
    }
    // Joined outside the lock: the re-initialisation waits for answers that the notification
    // worker delivers, and that worker may be waiting for the lock with the next reset.
    if (running.joinable())
    {
        if (running.get_id() == std::this_thread::get_id())
            running.detach();
        else
            running.join();
    }
}

LocalDeviceManager& KnxPort::getLocalDeviceManager()
{
    return _localDeviceManager;
}

const LocalDeviceManager& KnxPort::getLocalDeviceManager() const
{
    return _localDeviceManager;
}

std::shared_ptr<stack::KnxStack> KnxPort::getKnxStack()
{
    return std::dynamic_pointer_cast<stack::KnxStack>(getStack());
}

std::shared_ptr<const stack::KnxStack> KnxPort::getKnxStack() const
{
    return std::dynamic_pointer_cast<const stack::KnxStack>(getStack());
}

// Properties

void KnxPort::initKnxPortProperties()
{
    setProperty(PortType, ConnectorTypeLabel);
    PropertyMeta::setDescription(*this, PortType, "Port Type");
    PropertyMeta::setReadOnly(*this, PortType, true);
    PropertyMeta::setVisible(*this, PortType, false);

    setProperty(LDataConfirmTimeout, Poco::UInt32(1000));
    setProperty(LazyConfirm, false);
    setProperty(AutoReinitializeAfterReset, true);
    setProperty(FilterRfDomainAddress, true);
    setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));
    setProperty(RouteTransportPacket, false);
    setProperty(KeyringId, std::string());

    static const KeyMeta metas[] = {
        {&LDataConfirmTimeout, "L-Data.con Timeout (ms)", false, false, 0},
        {&LazyConfirm, "Lazy Confirm", false, false, 0},
        {&AutoReinitializeAfterReset, "Auto reinitialize after Reset.ind", false, false, 0},
        {&FilterRfDomainAddress, "Filter RF Domain Address", false, false, 0},
        {&KnxBusState, "KNX Bus State", true, true, 0},
        {&RouteTransportPacket, "Show Transport Frames", false, true, 0},
        {&KeyringId, "Keyring Project", false, true, 1},
        {&SupportedProtocols, "Supported Protocols", true, true, 0},
        {&Protocol, "Protocol", false, true, 2},
        {&SupportedLayers, "Supported Layers", true, true, 0},
        {&Layer, "Layer", false, true, 2},
        {&IsTLLSupported, "TL Local Supported", true, true, 0},
        {&MaskVersion, "Mask Version", true, false, 0},
        {&MediaTypes, "Media Types", true, true, 0},
        {&IndividualAddress, "Individual Address", false, true, 2},
        {&PlDomainAddress, "PL Domain Address", false, true, 2},
        {&RfDomainAddress, "RF Domain Address", false, true, 2},
        {&SerialNumber, "Serial Number", true, true, 0},
        {&ManufacturerId, "Manufacturer Id", true, true, 0},
        {&ProgrammingMode, "Programming Mode", false, true, 2},
        {&MaxApduLength, "Max APDU Length", true, true, 0},
    };
    for (const KeyMeta& meta : metas)
    {
        PropertyMeta::setDescription(*this, *meta.key, meta.description);
        PropertyMeta::setReadOnly(*this, *meta.key, meta.readOnly);
        if (!meta.visible)
            PropertyMeta::setVisible(*this, *meta.key, false);
        if (meta.writeableMode != 0)
            PropertyMeta::setWriteableMode(*this, *meta.key, meta.writeableMode);
    }

    PropertyMeta::setAdditionalDescription(
        *this, FilterRfDomainAddress,
        "Enables or disables filtering for rf domain address for L-Data.ind telegrams.\n"
        "If enabled than telegrams for other domains will not route.\n"
        "Only available, if medium of interface is RF. If it has a other medium nothing happens.\n"
        "\n"
        "true = enabled:\n"
        "\t- system broadcast: route\n"
        "\t- broadcast for own domain: route\n"
        "\t- broadcast for other domains: not route\n"
        "false = disabled:\n"
        "\t- route all");
    PropertyMeta::setEnumValues(*this, KnxBusState, {{"Unknown", 0}, {"Disconnected", 1}, {"Connected", 2}});
    PropertyMeta::setAdditionalDescription(*this, RouteTransportPacket,
                                           "Route the packets of the transport communication to the telegram view.\n"
                                           "true = enabled: display packets\n"
                                           "false = disable");
    PropertyMeta::setSpecialEnum(*this, KeyringId, "KnxKeyringProject");
    PropertyMeta::setFlagDescriptions(*this, SupportedProtocols, {"EMI 1", "EMI 2", "cEMI"});

    PropertyMeta::FlagDescriptions layerFlags(25);
    for (unsigned int bit : {0u, 1u, 2u, 5u, 15u, 24u})
        layerFlags[bit] = knx::KnxLayer::getDescription(1u << bit);
    PropertyMeta::setFlagDescriptions(*this, SupportedLayers, layerFlags);
    PropertyMeta::setAdditionalDescription(*this, IsTLLSupported,
                                           "Is cEMI local transport layer supported\n"
                                           "true = supported\n"
                                           "false = not supported");

    std::map<unsigned int, std::string> masks;
    knx::MaskVersion::getMaskVersions(masks);
    PropertyMeta::EnumItems maskItems;
    for (const auto& mask : masks)
        maskItems.emplace_back(knx::MaskVersion::getDescription(mask.first), mask.first);
    PropertyMeta::setEnumValues(*this, MaskVersion, maskItems);
    PropertyMeta::setFlagDescriptions(*this, MediaTypes, {"reserved", "TP", "PL", "reserved", "RF", "IP"});
    PropertyMeta::setKnxIndividualAddress(*this, IndividualAddress, true);

    buildProtocolAndLayerEnums();
}

void KnxPort::buildProtocolAndLayerEnums()
{
    const unsigned int protocols = getProperty(SupportedProtocols, 0).convert<unsigned int>();
    PropertyMeta::EnumItems protocolItems;
    appendEntries(protocolItems, protocols, std::array<unsigned int, 3>{kProtocolEmi1, kProtocolEmi2, kProtocolCemi},
                  &Protocol::getDescription);
    if (protocols & kProtocolNone)
        protocolItems.emplace_back(Protocol::getDescription(kProtocolNone), kProtocolNone);
    PropertyMeta::setEnumValues(*this, Protocol, protocolItems);

    const unsigned int layers = getProperty(SupportedLayers, 0).convert<unsigned int>();
    PropertyMeta::EnumItems layerItems;
    if (layers & kLayerNone)
        layerItems.emplace_back(knx::KnxLayer::getDescription(kLayerNone), kLayerNone);
    appendEntries(layerItems, layers,
                  std::array<unsigned int, 4>{kLayerLink, kLayerBusmonitor, kLayerRaw, kLayerLocalTransport},
                  &knx::KnxLayer::getDescription);
    if (layers & kLayerObjectServer)
        layerItems.emplace_back(knx::KnxLayer::getDescription(kLayerObjectServer), kLayerObjectServer);
    PropertyMeta::setEnumValues(*this, Layer, layerItems);
}

void KnxPort::resetPropertiesImpl()
{
    AccessPort::resetPropertiesImpl();
    initKnxPortProperties();
}

void KnxPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    if (key == Protocol)
        setProtocol(value.convert<unsigned int>());
    else if (key == Layer)
        setLayer(value.convert<unsigned int>());
    else if (key == IndividualAddress)
        setIndividualAddress(value.convert<unsigned int>());
    else if (key == PlDomainAddress)
        setPlDomainAddress(value.convert<unsigned int>());
    else if (key == RfDomainAddress)
        setRfDomainAddress(value.extract<std::vector<std::uint8_t>>());
    else if (key == SerialNumber)
        setSerialNumber(value.extract<std::vector<std::uint8_t>>());
    else if (key == ManufacturerId)
        setManufacturerId(value.convert<unsigned int>());
    else if (key == ProgrammingMode)
        setProgrammingMode(value.convert<bool>());
    else if (key == KeyringId)
        setKeyringId(value.convert<std::string>());
    else
        AccessPort::writeProperty(key, value);
}

void KnxPort::getPersistentPropertyKeys(std::set<std::string>& keys) const
{
    AccessPort::getPersistentPropertyKeys(keys);
    keys.insert({LDataConfirmTimeout, LazyConfirm, AutoReinitializeAfterReset, FilterRfDomainAddress, Protocol, Layer,
                 RouteTransportPacket, KeyringId});
}

void KnxPort::removeSecrets()
{
    setProperty(KeyringId, std::string());
}

void KnxPort::setLDataConfirmTimeout(unsigned int milliseconds)
{
    setProperty(LDataConfirmTimeout, Poco::UInt32(milliseconds));
}

unsigned int KnxPort::getLDataConfirmTimeout() const
{
    return getProperty(LDataConfirmTimeout, 0).convert<unsigned int>();
}

void KnxPort::setLazyConfirm(bool on)
{
    setProperty(LazyConfirm, on);
}

bool KnxPort::isLazyConfirm() const
{
    return getProperty(LazyConfirm, false).convert<bool>();
}

void KnxPort::setFilterRfDomainAddress(bool on)
{
    setProperty(FilterRfDomainAddress, on);
}

bool KnxPort::isFilterRfDomainAddressEnabled() const
{
    return valueOr(*this, FilterRfDomainAddress, false);
}

void KnxPort::setRouteTransportPacket(bool on)
{
    setProperty(RouteTransportPacket, on);
}

bool KnxPort::isRouteTransportPacketEnabled() const
{
    return valueOr(*this, RouteTransportPacket, false);
}

void KnxPort::setAutoReinitializeAfterReset(bool on)
{
    if (on)
        connectEventSignal();
    else
        disconnectEventSignal();
    setProperty(AutoReinitializeAfterReset, on);
}

bool KnxPort::isAutoReinitializeAfterReset() const
{
    return getProperty(AutoReinitializeAfterReset, false).convert<bool>();
}

void KnxPort::connectEventSignal()
{
    _eventConnection = getEventSignal().connect([this](unsigned long event) { onEvent(event); });
}

void KnxPort::disconnectEventSignal()
{
    _eventConnection.disconnect();
}

unsigned int KnxPort::getKnxBusState() const
{
    return getProperty(KnxBusState, 0).convert<unsigned int>();
}

void KnxPort::notifyBusState(KnxBusStates::State state)
{
    Poco::FastMutex::ScopedLock lock(_busStateMutex);
    if (getKnxBusState() == state)
        return;
    setProperty(KnxBusState, Poco::UInt32(state));
    if (state == KnxBusStates::Connected)
        routeEvent(EventBusConnected);
    else if (state == KnxBusStates::Disconnected)
        routeEvent(EventBusDisconnected);
}

void KnxPort::setKeyringId(const std::string& id)
{
    updateSecrets(id);
    setProperty(KeyringId, id);
}

std::string KnxPort::getKeyringId() const
{
    return getProperty(KeyringId, std::string()).convert<std::string>();
}

void KnxPort::updateSecrets()
{
    try
    {
        updateSecrets(getKeyringId());
    }
    catch (...)
    {
        // Best effort: a port without usable secrets still works in the clear.
    }
}

void KnxPort::updateSecrets(const std::string&) {}

// Protocol and layer

bool KnxPort::isProtocolSupported(unsigned int supported, unsigned int protocol)
{
    return protocol != 0 && (supported & protocol) == protocol;
}

bool KnxPort::isLayerSupported(unsigned int supported, unsigned int layer)
{
    return isProtocolSupported(supported, layer);
}

bool KnxPort::isProtocolSupported(unsigned int protocol)
{
    return isProtocolSupported(getSupportedProtocols(), protocol);
}

bool KnxPort::isLayerSupported(unsigned int layer)
{
    return isLayerSupported(getSupportedLayers(), layer);
}

unsigned int KnxPort::getPreferredProtocol(unsigned int supported) const
{
    return firstSupported(supported, std::array<unsigned int, 3>{kProtocolCemi, kProtocolEmi1, kProtocolEmi2});
}

unsigned int KnxPort::getPreferredLayer(unsigned int supported) const
{
    return firstSupported(supported, std::array<unsigned int, 3>{kLayerLink, kLayerBusmonitor, kLayerRaw});
}

unsigned int KnxPort::getSupportedProtocols()
{
    return cached<Poco::UInt32>(SupportedProtocols, [this] { return readSupportedProtocolsImpl(); });
}

unsigned int KnxPort::getProtocol()
{
    return cached<Poco::UInt32>(Protocol, [this] {
        const unsigned int protocol = readProtocolImpl();
        _localDeviceManager.setProtocol(protocol);
        return protocol;
    });
}

void KnxPort::setProtocol(unsigned int protocol)
{
    if (!isProtocolSupported(protocol))
        raiseError(UnsupportedProtocolException(std::to_string(protocol)));
    try
    {
        _localDeviceManager.setProtocol(protocol);
        writeProtocolImpl(protocol);
        const unsigned int readBack = readProtocolImpl();
        if (readBack != protocol)
            throw ProtocolWriteValidationException(fmt::format("write {}, read {}", protocol, readBack));
    }
    catch (const Poco::Exception& e)
    {
        // The manager follows the protocol the port keeps, so both speak the same one.
        try
        {
            const bool hadProtocol = !isEmpty(Protocol);
            _localDeviceManager.setProtocol(hadProtocol ? getProperty(Protocol).convert<unsigned int>()
                                                        : kProtocolNone);
        }
        catch (const Poco::Exception& restore)
        {
            poco_warning(logger(), fmt::format("setProtocol: restoring the protocol failed: {}",
                                               restore.displayText()));
        }
        raiseError(e);
    }
    setProperty(Protocol, Poco::UInt32(protocol));
}

void KnxPort::setPreferredProtocol()
{
    const unsigned int supported = getSupportedProtocols();
    const unsigned int protocol = getPreferredProtocol(supported);
    if (protocol == 0)
        raiseError(NoPreferredProtocolFoundException(fmt::format("supported protocols {}", supported)));
    setProtocol(protocol);
}

unsigned int KnxPort::getSupportedLayers()
{
    return cached<Poco::UInt32>(SupportedLayers, [this] { return readSupportedLayersImpl(); });
}

unsigned int KnxPort::getLayer()
{
    if (isEmpty(Layer) && getProtocol() != kProtocolCemi)
        return 0;
    return cached<Poco::UInt32>(Layer, [this] { return readLayerImpl(); });
}

void KnxPort::setLayer(unsigned int layer)
{
    if (!isLayerSupported(layer))
        raiseError(UnsupportedLayerException(std::to_string(layer)));
    const unsigned int oldLayer = isEmpty(Layer) ? 0 : getLayer();
    try
    {
        setProperty(Layer, Poco::UInt32(writeLayerImpl(layer)));
    }
    catch (const Poco::Exception& e)
    {
        setProperty(Layer, Poco::UInt32(oldLayer));
        raiseError(e);
    }
}

void KnxPort::setPreferredLayer()
{
    const unsigned int supported = getSupportedLayers();
    const unsigned int layer = getPreferredLayer(supported);
    if (layer == 0)
        raiseError(NoPreferredLayerFoundException(fmt::format("supported layers {}", supported)));
    setLayer(layer);
}

bool KnxPort::isLocalTransportLayerSupported()
{
    return cached<bool>(IsTLLSupported, [this] { return isLocalTransportLayerSupportedImpl(); });
}

void KnxPort::enableLocalTransportLayer(bool on)
{
    if (!isLocalTransportLayerSupported())
        raiseError(AccessPortException("cEMI Local Transport Layer is not supported", 0x1005));
    enableLocalTransportLayerImpl(on);
}

bool KnxPort::isLocalTransportLayerSupportedImpl()
{
    return isLayerSupported(getSupportedLayers(), kLayerLocalTransport);
}

void KnxPort::enableLocalTransportLayerImpl(bool on)
{
    if (on)
    {
        _savedLayer = getLayer();
        setLayer(kLayerLocalTransport);
    }
    else
    {
        setLayer(_savedLayer);
    }
}

// Cached interface values

unsigned int KnxPort::getMaskVersion()
{
    return cached<Poco::UInt32>(MaskVersion, [this] { return getMaskVersionImpl(); });
}

std::string KnxPort::getMaskVersionString()
{
    return knx::MaskVersion::getDescription(getMaskVersion());
}

unsigned short KnxPort::getMediaTypes()
{
    if (isEmpty(MediaTypes))
    {
        bool done = false;
        if (getProtocol() == kProtocolCemi)
        {
            try
            {
                setProperty(MediaTypes, Poco::UInt16(getMediaTypesImpl()));
                done = true;
            }
            catch (const Poco::Exception& e)
            {
                poco_error(logger(), e.displayText());
                poco_warning(logger(), "getMediaTypes failed, getting media types from the mask version");
            }
        }
        if (!done)
            setProperty(MediaTypes, Poco::UInt16(getMediaTypesFromMaskVersion()));
    }
    return getProperty(MediaTypes).convert<Poco::UInt16>();
}

unsigned int KnxPort::getMediaTypesFromMaskVersion()
{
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

const std::vector<std::uint8_t>& KnxPort::getRfDomainAddress(std::vector<std::uint8_t>& address)
{
    return cachedBytes(*this, RfDomainAddress, address, [this](auto& bytes) { getRfDomainAddressImpl(bytes); });
}

void KnxPort::setRfDomainAddress(const std::vector<std::uint8_t>& address)
{
    setRfDomainAddressImpl(Poco::Dynamic::Var(address));
    setProperty(RfDomainAddress, address);
}

const std::vector<std::uint8_t>& KnxPort::getSerialNumber(std::vector<std::uint8_t>& serialNumber)
{
    return cachedBytes(*this, SerialNumber, serialNumber, [this](auto& bytes) { getSerialNumberImpl(bytes); });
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
    return isProgrammingModeOnImpl();
}

void KnxPort::setProgrammingMode(bool on)
{
    setProgrammingModeImpl(on);
    setProperty(ProgrammingMode, on);
}

unsigned int KnxPort::getMaxApduLength()
{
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
        poco_warning(logger(),
                     fmt::format("Reading max APDU length failed ({}), use standard value (15)", e.displayText()));
        return StandardMaxApduLength;
    }
}

void KnxPort::tryResetErrorFlags()
{
    bestEffort(logger(), [this] {
        if (getProtocol() == kProtocolEmi1 && knx::MaskVersion::isErrorFlagSupported(getMaskVersion()))
            _localDeviceManager.writeErrorFlags(0xFF);
    });
}

void KnxPort::tryResetAddressTableLength()
{
    bestEffort(logger(), [this] {
        if (getProtocol() == kProtocolEmi1 && knx::MaskVersion::isAddressTableLengthSupported(getMaskVersion()))
            _localDeviceManager.writeAddressTableLength(0);
    });
}

// Virtual operations, base forms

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
    return cache(*this, ProgrammingMode, _localDeviceManager.readProgrammingMode());
}

unsigned int KnxPort::getMaxApduLengthImpl()
{
    try
    {
        const unsigned int length = _localDeviceManager.readMaxApduLength();
        if (length >= StandardMaxApduLength)
            return length;
        poco_warning(logger(),
                     fmt::format("Interface return an invalid max APDU length ({}), use standard value", length));
    }
    catch (const DeviceManagementAlreadyOpenException&)
    {
        throw;
    }
    catch (const Poco::Exception&)
    {
        poco_warning(logger(), "Reading max APDU length failed, use standard value (15)");
    }
    return StandardMaxApduLength;
}

unsigned int KnxPort::readSupportedProtocolsImpl()
{
    throw Poco::NotImplementedException("readSupportedProtocolsImpl");
}

void KnxPort::writeProtocolImpl(unsigned int)
{
    throw Poco::NotImplementedException("writeProtocolImpl");
}

unsigned int KnxPort::readProtocolImpl()
{
    throw Poco::NotImplementedException("readProtocolImpl");
}

unsigned int KnxPort::readSupportedLayersImpl()
{
    throw Poco::NotImplementedException("readSupportedLayersImpl");
}

unsigned int KnxPort::writeLayerImpl(unsigned int layer)
{
    return _localDeviceManager.writeLayer(layer);
}

unsigned int KnxPort::readLayerImpl()
{
    return _localDeviceManager.readLayer();
}

unsigned int KnxPort::readMediaTypesImpl()
{
    return _localDeviceManager.readMediaTypes() & 0xFFFFu;
}

unsigned int KnxPort::readMaskVersionImpl()
{
    return _localDeviceManager.readMaskVersion();
}

// Open

void KnxPort::setPreferredSettingsImpl()
{
    setPreferredProtocol();
    setPreferredLayer();
    tryResetErrorFlags();
    tryResetAddressTableLength();
}

void KnxPort::openImpl()
{
    setPreferredSettingsImpl();
    removeProperty(RfDomainAddress);
    const bool rf = knx::DPT_Media::isRfSupported(getMediaTypes());
    if (rf)
    {
        std::vector<std::uint8_t> bytes;
        getRfDomainAddress(bytes);
        getSerialNumber(bytes);
    }
    getMaxApduLength();
    isLocalTransportLayerSupported();
    PropertyMeta::setVisible(*this, FilterRfDomainAddress, rf);
    buildProtocolAndLayerEnums();
}

// Telegram path

std::shared_ptr<KnxPacket> KnxPort::wrapToInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet)
{
    return convertedOr(
        packet, true, [this] { return getProtocol(); }, &knx::TelegramConverter::convertEmiCToEmi1,
        &knx::TelegramConverter::convertEmiCToEmi2);
}

std::shared_ptr<KnxPacket> KnxPort::wrapFromInterfaceEmiFormat(const std::shared_ptr<KnxPacket>& packet,
                                                               bool logErrors)
{
    // The EMI1 codes mean different telegrams in different layers.
    const auto emi1 = [this](const std::vector<std::uint8_t>& wire, std::vector<std::uint8_t>& cemi) {
        knx::TelegramConverter::convertEmi1ToEmiC(wire, cemi, getLayer());
    };
    return convertedOr(
        packet, logErrors, [this] { return getProtocol(); }, emi1, &knx::TelegramConverter::convertEmi2ToEmiC);
}

void KnxPort::sendWithConfirm(const std::shared_ptr<connector::Packet>& packet,
                              const std::function<void(const std::shared_ptr<KnxPacket>&)>& transmit)
{
    const std::shared_ptr<KnxPacket> telegram = KnxPacket::convert(packet);
    if (!telegram)
        return;
    connector::ScopedQueueConnectorRxQueue queue(*this);
    transmit(wrapToInterfaceEmiFormat(telegram));
    waitConfirm(queue, telegram);
}

void KnxPort::waitConfirm(connector::ScopedQueueConnectorRxQueue& queue, const std::shared_ptr<KnxPacket>& packet)
{
    const unsigned int timeout = getLDataConfirmTimeout();
    if (timeout == 0)
        return;
    // The message code is the first octet of every cEMI telegram.
    const auto messageCode = [&packet](const char* what, bool& ok) -> std::uint8_t {
        try
        {
            knx::BaseTelegramFormatter code;
            code.read(packet->getBuffer());
            ok = true;
            return code.getMessageCode();
        }
        catch (const Poco::Exception& e)
        {
            poco_warning(logger(), fmt::format("Error in {} {}", what, e.displayText()));
            ok = false;
            return 0;
        }
    };
    bool isData = false;
    try
    {
        bool ok = false;
        const std::uint8_t code = messageCode("isLDataReq", ok);
        if (ok && code == knx::cemi::LDataReq)
        {
            isData = true;
            LinkLayerManagement::wait_L_Data_Con(queue, timeout);
            routeEvent(EventConfirmReceived);
            return;
        }
        const std::uint8_t raw = messageCode("isLRawReq", ok);
        if (!ok || raw != kLRawReq)
            return;
        LinkLayerManagement::wait_L_Raw_Con(queue, timeout);
        routeEvent(EventConfirmReceived);
    }
    catch (const Poco::TimeoutException& e)
    {
        routeEvent(EventConfirmTimeout);
        poco_warning(logger(), fmt::format("waitConfirm: {}", e.displayText()));
        if (isLazyConfirm())
            return;
        if (isData)
            raiseError(LDataConfirmTimeoutException(std::string()));
        raiseError(LRawConfirmTimeoutException(std::string()));
    }
}

void KnxPort::routeRx(std::shared_ptr<connector::Packet> packet)
{
    if (!packet)
        return;
    const std::shared_ptr<KnxPacket> telegram = std::dynamic_pointer_cast<KnxPacket>(packet);
    bool route = true;
    if (telegram && isFilterRfDomainAddressEnabled())
    {
        const auto media = static_cast<unsigned short>(valueOr(*this, MediaTypes, 0u));
        if (knx::DPT_Media::isRfSupported(media))
        {
            // Read once: an open may remove the address while this thread receives. An
            // address that cannot be read is an empty one.
            const Poco::Dynamic::Var address = getProperty(RfDomainAddress, Poco::Dynamic::Var());
            static const std::vector<std::uint8_t> unknown;
            const auto* domain = address.type() == typeid(std::vector<std::uint8_t>)
                                     ? &address.extract<std::vector<std::uint8_t>>()
                                     : &unknown;
            route = RfDomainAddressFilter::shouldRoute(telegram, *domain);
        }
    }
    if (route)
    {
        AccessPort::routeRx(packet);
        if (telegram)
            routeEvent(EventTelegramReceived);
    }
    if (!telegram)
        return;
    const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
    if (bytes.empty())
        return;
    if (bytes.size() == 1 && bytes[0] == kResetInd)
    {
        poco_warning(logger(), "Received a Reset.ind");
        routeEvent(EventLocalReset);
    }
    else if (bytes[0] == kConnectInd)
    {
        poco_warning(logger(), "Received a Connect.ind");
        routeEvent(EventConnectIndication);
    }
    else if (bytes[0] == kDisconnectInd)
    {
        poco_warning(logger(), "Received a Disconnect.ind");
        routeEvent(EventDisconnectIndication);
    }
}

void KnxPort::routeTransportPacketTx(std::shared_ptr<TransportPacket> packet)
{
    if (isRouteTransportPacketEnabled())
        routeTx(std::move(packet));
}

void KnxPort::routeTransportPacketRx(std::shared_ptr<TransportPacket> packet)
{
    if (isRouteTransportPacketEnabled())
        routeRx(std::move(packet));
}

// Re-initialisation after a local reset

void KnxPort::onEvent(unsigned long event)
{
    if (event != EventLocalReset || !isAutoReinitializeAfterReset())
        return;
    if (!_readyToReinitialize)
    {
        poco_warning(logger(), "KnxPort::onEvent(): Skip additional LocalDeviceReset event");
        return;
    }
    std::lock_guard<std::mutex> lock(_reinitMutex);
    if (_reinitStopped)
        return;
    // The previous run has set the ready flag as its last step: this join is short.
    if (_reinitThread.joinable())
        _reinitThread.join();
    _readyToReinitialize = false;
    _reinitThread = std::thread([this] {
        try
        {
            reinitializeAfterReset();
        }
        catch (const std::exception& e)
        {
            poco_error(logger(),
                       fmt::format("KnxPort::onEvent(): reinitial lambda {}: {}", typeid(e).name(), e.what()));
        }
        _readyToReinitialize = true;
    });
}

void KnxPort::reinitializeAfterResetImpl()
{
    poco_information(logger(), "Try to reinitialize layer after reset");
    setLayer(getLayer());
}

} // namespace tarvo::access
