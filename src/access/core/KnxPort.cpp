/*
 * Construction stores the defaults, describes each key for display and then connects the port to
 * its own event signal; a property reset repeats the first two steps. The choices offered for
 * protocol and layer are worked out from the stored masks of what the interface supports. Writes
 * from outside are sorted by key, and those that concern the interface go through the port's
 * setters instead of straight into the store. Destruction takes the parts down in a fixed order:
 * signal, re-initialisation, workers.
 */
#include "access/core/KnxPort.h"

#include "access/core/Protocol.h"
#include "knx/KnxLayer.h"
#include "knx/MaskVersion.h"
#include "stack/core/KnxStack.h"
#include "utility/Lasting.h"
#include "utility/PropertyMeta.h"

#include <Poco/Logger.h>

#include <array>
#include <map>

// The port itself: its keys, construction and destruction, the defaults and metadata of its
// properties and the writes of its keys from outside.

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

// Passed to AccessPort as the maker of the layer chain; it is the reason the casts in getKnxStack
// find a KnxStack.
std::shared_ptr<stack::AbstractStack> createKnxStack(connector::QueueConnector& port)
{
    return std::make_shared<stack::KnxStack>(port);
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

// Keys with a default; the interface keys stay empty until read or written.
struct KeyMeta
{
    // A pointer to the process-wide key string, so the table can be shared by all ports.
    const std::string* key;
    const char* description;
    bool readOnly;
    bool visible;
    // 0 means that no mode is set for the key.
    unsigned int writeableMode;
};

} // namespace

// The texts are the names under which values are stored and, for the keys in
// getPersistentPropertyKeys, saved. Changing a text therefore cuts the port off from settings kept
// under the old name.
const std::string& KnxPort::ConnectorTypeLabel = utility::lastingText("KnxPort");
const std::string& KnxPort::LDataConfirmTimeout = utility::lastingText("knx.l_data_confirm_timeout");
const std::string& KnxPort::LazyConfirm = utility::lastingText("knx.lazy_confirm");
const std::string& KnxPort::AutoReinitializeAfterReset = utility::lastingText("knx.auto_reinitialize_after_reset");
const std::string& KnxPort::FilterRfDomainAddress = utility::lastingText("knx.filter_rf_domain_address");
const std::string& KnxPort::KnxBusState = utility::lastingText("knx.knx_bus_state");
const std::string& KnxPort::RouteTransportPacket = utility::lastingText("knx.route_transport_packet");
const std::string& KnxPort::KeyringId = utility::lastingText("knx.keyring_id");
const std::string& KnxPort::SupportedProtocols = utility::lastingText("knx.supported_protocols");
const std::string& KnxPort::Protocol = utility::lastingText("knx.protocol");
const std::string& KnxPort::SupportedLayers = utility::lastingText("knx.supported_layers");
const std::string& KnxPort::Layer = utility::lastingText("knx.layer");
const std::string& KnxPort::IsTLLSupported = utility::lastingText("knx.is_tll_supported");
const std::string& KnxPort::MaskVersion = utility::lastingText("knx.mask_version");
const std::string& KnxPort::MediaTypes = utility::lastingText("knx.media_types");
const std::string& KnxPort::IndividualAddress = utility::lastingText("knx.individual_address");
const std::string& KnxPort::PlDomainAddress = utility::lastingText("knx.pl_domain_address");
const std::string& KnxPort::RfDomainAddress = utility::lastingText("knx.rf_domain_address");
const std::string& KnxPort::SerialNumber = utility::lastingText("knx.serial_number");
const std::string& KnxPort::ManufacturerId = utility::lastingText("knx.manufacturer_id");
const std::string& KnxPort::ProgrammingMode = utility::lastingText("knx.programming_mode");
const std::string& KnxPort::MaxApduLength = utility::lastingText("knx.max_apdu_length");
const std::string& KnxPort::UseDataSec = utility::lastingText("knx.use_data_sec");

Poco::Logger& KnxPort::knxPortLogger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.KnxPort");
    return instance;
}

KnxPort::KnxPort() : KnxPort(LocalDeviceManager::defaultCreators()) {}

// The device manager receives a reference to a port whose construction is still going on, and as a
// member it is destroyed before the AccessPort base.
KnxPort::KnxPort(LocalDeviceManager::Creators creators)
    : AccessPort(&createKnxStack), _localDeviceManager(*this, std::move(creators))
{
    initKnxPortProperties();
    // Comes last, so that the handler can't run on this port before its properties have their
    // defaults.
    connectEventSignal();
}

// The subclass part is already gone here, so virtual calls reach only this class and its bases.
// That is why a subclass with its own overrides has to stop the re-initialisation in its own
// destructor.
KnxPort::~KnxPort()
{
    try
    {
        // First, so that a reset event arriving from now on can't start another re-initialisation.
        // Each step has its own try block: an exception leaving a destructor would end the
        // process, and a failure here must not skip the wait below.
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
    // Only after the wait, since a re-initialisation still under way may need the workers.
    stopWorkers();
}

void KnxPort::stopReinitializationAndClose() noexcept
{
    try
    {
        // Waiting before closing keeps a running re-initialisation from using the port while it is
        // being closed.
        stopReinitialization();
        close();
    }
    catch (...)
    {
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
    // The result shares ownership of the chain, so it stays valid while the caller holds it. Check
    // it for null before use.
    return std::dynamic_pointer_cast<stack::KnxStack>(getStack());
}

std::shared_ptr<const stack::KnxStack> KnxPort::getKnxStack() const
{
    return std::dynamic_pointer_cast<const stack::KnxStack>(getStack());
}

// Properties

void KnxPort::initKnxPortProperties()
{
    // This stores the base class's label, so a subclass with a label of its own has to set it
    // after this has run, at construction and again after each reset.
    setProperty(PortType, ConnectorTypeLabel);
    PropertyMeta::setDescription(*this, PortType, "Port Type");
    PropertyMeta::setReadOnly(*this, PortType, true);
    PropertyMeta::setVisible(*this, PortType, false);

    // Only settings that the port itself decides get a value. Giving an interface key such as
    // MaskVersion a default here would make cached() find it filled and never ask the interface.
    // The explicit Poco::UInt32 keeps the stored type unsigned, where a bare 1000 would be stored
    // as an int.
    setProperty(LDataConfirmTimeout, Poco::UInt32(1000));
    setProperty(LazyConfirm, false);
    setProperty(AutoReinitializeAfterReset, true);
    setProperty(FilterRfDomainAddress, true);
    setProperty(KnxBusState, Poco::UInt32(KnxBusStates::Unknown));
    setProperty(RouteTransportPacket, false);
    setProperty(KeyringId, std::string());

    // Built once and shared by all ports, so a row may hold nothing that belongs to a single port.
    // The columns after the description are read-only, visible and writeable mode.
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
        // Visibility and mode are written only where they differ from the usual case, whereas the
        // read-only mark is written for each row.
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
    // The numbers have to match KnxBusStates, whose values are what the property stores.
    PropertyMeta::setEnumValues(*this, KnxBusState, {{"Unknown", 0}, {"Disconnected", 1}, {"Connected", 2}});
    PropertyMeta::setAdditionalDescription(*this, RouteTransportPacket,
                                           "Route the packets of the transport communication to the telegram view.\n"
                                           "true = enabled: display packets\n"
                                           "false = disable");
    PropertyMeta::setSpecialEnum(*this, KeyringId, "KnxKeyringProject");
    // The position in the list is the bit number: a mask of 5 has bits 0 and 2 set and reads as
    // EMI 1 and cEMI.
    PropertyMeta::setFlagDescriptions(*this, SupportedProtocols, {"EMI 1", "EMI 2", "cEMI"});

    // The highest bit named is 24, so 25 slots are needed; a layer with a higher bit needs a
    // larger list. Bit 5, for example, takes the description of layer value 0x20. The slots in
    // between get no description.
    PropertyMeta::FlagDescriptions layerFlags(25);
    for (unsigned int bit : {0u, 1u, 2u, 5u, 15u, 24u})
        layerFlags[bit] = knx::KnxLayer::getDescription(1u << bit);
    PropertyMeta::setFlagDescriptions(*this, SupportedLayers, layerFlags);
    PropertyMeta::setAdditionalDescription(*this, IsTLLSupported,
                                           "Is cEMI local transport layer supported\n"
                                           "true = supported\n"
                                           "false = not supported");

    // The map sorts by mask version, so the choices appear in ascending numeric order.
    std::map<unsigned int, std::string> masks;
    knx::MaskVersion::getMaskVersions(masks);
    PropertyMeta::EnumItems maskItems;
    for (const auto& mask : masks)
        maskItems.emplace_back(knx::MaskVersion::getDescription(mask.first), mask.first);
    PropertyMeta::setEnumValues(*this, MaskVersion, maskItems);
    // The reserved entries hold the places of bits 0 and 3. Without them the later names would
    // move to the wrong bits: 0x12, bits 1 and 4, has to read as TP and RF.
    PropertyMeta::setFlagDescriptions(*this, MediaTypes, {"reserved", "TP", "PL", "reserved", "RF", "IP"});
    PropertyMeta::setKnxIndividualAddress(*this, IndividualAddress, true);

    // Needed here so that the choices exist before any interface has been asked.
    buildProtocolAndLayerEnums();
}

// Replaces the choices for protocol and layer as a whole. They are a snapshot of the two masks, so
// this has to run again whenever a supported mask changes.
void KnxPort::buildProtocolAndLayerEnums()
{
    using knx::KnxLayer;

    // Reads the stored value instead of calling getSupportedProtocols, which would ask the
    // interface; this also runs in the constructor, before there is a connection. A missing mask
    // counts as 0, which offers all three protocols.
    const unsigned int protocols = getProperty(SupportedProtocols, 0).convert<unsigned int>();
    PropertyMeta::EnumItems protocolItems;
    appendEntries(protocolItems, protocols, std::array<unsigned int, 3>{Protocol::EMI1, Protocol::EMI2, Protocol::cEMI},
                  &Protocol::getDescription);
    // Kept apart from the list above because there an empty mask would let it in; here it appears
    // only when the mask has its bit.
    if (protocols & Protocol::None)
        protocolItems.emplace_back(Protocol::getDescription(Protocol::None), Protocol::None);
    PropertyMeta::setEnumValues(*this, Protocol, protocolItems);

    const unsigned int layers = getProperty(SupportedLayers, 0).convert<unsigned int>();
    PropertyMeta::EnumItems layerItems;
    // None goes first and the object server last, both only when the mask names them. With an
    // empty mask just the four layers between them are offered.
    if (layers & KnxLayer::None)
        layerItems.emplace_back(KnxLayer::getDescription(KnxLayer::None), KnxLayer::None);
    appendEntries(layerItems, layers,
                  std::array<unsigned int, 4>{KnxLayer::LinkLayer, KnxLayer::Busmonitor, KnxLayer::Raw,
                                              KnxLayer::LocalTransportLayer},
                  &KnxLayer::getDescription);
    if (layers & KnxLayer::ObjectServer)
        layerItems.emplace_back(KnxLayer::getDescription(KnxLayer::ObjectServer), KnxLayer::ObjectServer);
    PropertyMeta::setEnumValues(*this, Layer, layerItems);
}

void KnxPort::resetPropertiesImpl()
{
    // The base goes first, so that its reset can't undo the defaults and descriptions set next.
    AccessPort::resetPropertiesImpl();
    initKnxPortProperties();
}

// Entry point for writes by key. Keys that need more than storing are handed to their setter; the
// rest, such as LazyConfirm, go to the base class.
void KnxPort::writeProperty(const std::string& key, const Poco::Dynamic::Var& value)
{
    // The value is converted before the setter is called, so one that doesn't fit throws and
    // nothing reaches the interface. Numbers use convert, which also takes a text such as "2". The
    // two octet lists use extract, which demands exactly a vector of bytes and throws for any
    // other type, a text included.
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
    // Adds to the base's keys rather than replacing them.
    AccessPort::getPersistentPropertyKeys(keys);
    // Of the interface settings only the protocol and layer choices are saved. Addresses, serial
    // number and the like are the interface's own values and are read from it again; saving them
    // could present one interface's values for another.
    keys.insert({LDataConfirmTimeout, LazyConfirm, AutoReinitializeAfterReset, FilterRfDomainAddress, Protocol, Layer,
                 RouteTransportPacket, KeyringId});
}

} // namespace tarvo::access
