/*
 * Binds a KNX port to one USB interface, chosen by the index held in its properties. Opening
 * creates a transport if none is bound, connects its signals, opens the device, and then reads the
 * bus state and individual address through it. Closing first tells the interface to leave its
 * active mode, while the transport still works, and then releases it. The atomically accessed
 * transport pointer is the shared state: a non-null pointer is what makes the port count as open.
 */
#include "access/usb/UsbPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "access/usb/DefaultUsbVendors.h"
#include "access/usb/UsbPortEnumerator.h"
#include "access/usb/UsbPortTransportDriver.h"
#include "knx/AddressFormatter.h"
#include "knx/DPT_Media.h"
#include "knx/KnxLayer.h"
#include "utility/Lasting.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <utility>

// Construction, settings and identity of the interface, the transport binding, and the open and
// close sequences. The send and receive paths are in UsbPortTelegrams.cpp, the device-feature
// service in UsbPortDeviceFeatures.cpp, the EMI types and layers in UsbPortEmiTypes.cpp.

namespace tarvo::access {

namespace {

using utility::PropertyMeta;

// Inside the port's own scope `Protocol` and `Layer` name its property keys.
using Emi = Protocol;
using LayerCode = knx::KnxLayer;

} // namespace

Poco::Logger& UsbPort::logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.UsbPort");
    return instance;
}

// The second of this library's own interfaces answers feature reads slowly.
const std::vector<io::usb::UsbVendors::Device>& UsbPort::SlowFeatureInterfaces =
    utility::lastingValue(std::vector<io::usb::UsbVendors::Device>{{OwnUsbVendorId, 0x0002}});

UsbPort::UsbPort()
{
    initUsbPortProperties();
}

UsbPort::~UsbPort()
{
    // Closed here and not left to the base destructor: by then the transport members are gone and
    // a virtual call no longer reaches this class's closeImpl.
    stopReinitializationAndClose();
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
    // The base resets first, so that the USB values set afterwards are the ones that remain.
    KnxPort::resetPropertiesImpl();
    initUsbPortProperties();
}

void UsbPort::open(int index)
{
    // The index travels through the property because openImpl reads it from there; it stays set
    // for later calls of open() without an index.
    setProperty(KnxUsbIndex, Poco::Int32(index));
    open();
}

unsigned int UsbPort::getUsbIndex() const
{
    return getProperty(KnxUsbIndex, 0).convert<unsigned int>();
}

unsigned int UsbPort::getUsbVendorId()
{
    // The lambda needs a bound transport: a value that is not cached yet makes getTransport throw
    // Poco::NullPointerException on a closed port. The other USB identity getters work the same
    // way.
    return cached<Poco::UInt32>(UsbVendorId, [this] { return getTransport()->getVendorId(); });
}

unsigned int UsbPort::getUsbProductId()
{
    return cached<Poco::UInt32>(UsbProductId, [this] { return getTransport()->getProductId(); });
}

std::string UsbPort::getUsbManufacturerString()
{
    return cached<std::string>(UsbManufacturerString, [this] { return getTransport()->getUsbManufacturerString(); });
}

std::string UsbPort::getUsbProductString()
{
    return cached<std::string>(UsbProductString, [this] { return getTransport()->getUsbProductString(); });
}

std::string UsbPort::getUsbSerialNumberString()
{
    return cached<std::string>(UsbSerialNumberString, [this] { return getTransport()->getUsbSerialNumberString(); });
}

std::string UsbPort::getDescription() const
{
    // The index counts from 0 and the label from 1, so index 0 is shown as "USB1".
    const unsigned int number = getUsbIndex() + 1;
    if (isEmpty(IndividualAddress) || isEmpty(MediaTypes))
        return fmt::format("USB{}", number);
    // Stays empty when the stored address cannot be converted; the text then still carries the
    // number and the media.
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
    // With true, the enumerator opens each interface it finds through a port object of its own and
    // copies that port's properties, so this port's transport is not used.
    UsbPortEnumerator::enumerate(out, true);
}

// Transport

void UsbPort::setTransport(std::shared_ptr<UsbPortTransport> transport)
{
    // The old transport is cut off before the pointer changes, so that its packets and events are
    // not taken for those of the new one. A null transport just leaves the port unbound.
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
    // Switched on only after all three handlers are connected, so that the first packet or event
    // already finds them.
    transport->enableSignals(true);
}

std::shared_ptr<UsbPortTransport> UsbPort::getTransport() const
{
    // The caller gets a shared owner of its own, which keeps the transport object alive even if a
    // close on another thread releases it meanwhile.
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
    // The exchange hands the pointer to one caller only, so two concurrent releases cannot both
    // close the same transport. From here on the port counts as closed, even while close() is
    // still running.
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
    // A transport bound beforehand with setTransport is kept; the hiddev driver is only the
    // default.
    if (!std::atomic_load(&_transport))
        setTransport(std::make_shared<UsbPortTransportDriver>());
    try
    {
        getTransport()->openDevice(getProperty(KnxUsbIndex).convert<Poco::UInt32>());
    }
    catch (const Poco::Exception& e)
    {
        // Unbinds the transport before the error is raised; otherwise isOpenImpl would go on
        // reporting an open port.
        closeImpl();
        poco_error(logger(), fmt::format("Error in openImpl(): {}", e.displayText()));
        raiseError(e);
    }
    try
    {
        // Learnt afresh: another interface may sit at this index now.
        notifyBusState(KnxBusStates::Unknown);
        removeProperty(IndividualAddress);
        // Needs the opened device, since it sends a feature request. A Poco failure is only
        // logged, so an interface that does not answer can still be opened.
        tryReadBusState();
        KnxPort::openImpl();
        try
        {
            // The port works without its address, so a Poco failure here does not fail the open;
            // getDescription then gives just "USB<n>" while the address property is empty.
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
        // Has to run before the transport is released, as both branches send through it. cEMI is
        // left by writing layer None through local device management; otherwise the active EMI
        // type is set to none, which sends feature 5 with value 0. Poco failures here do not stop
        // the close.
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
    // Closing an unbound port ends here with an exception, before KnxPort::closeImpl runs.
    if (!std::atomic_load(&_transport))
        throw Poco::NullPointerException("transport_");
    releaseTransport();
    KnxPort::closeImpl();
}

} // namespace tarvo::access
