/*
 * Finds out which protocols and layers the interface offers, picks one of each and switches to it.
 * The supported sets are bit masks, read through the Impl forms and kept as properties, and both
 * the choices and the checks work on them. A protocol switch has to keep the interface,
 * _localDeviceManager and the Protocol property in step. The base layer operations go through the
 * device manager, so the protocol should be settled before the layer. Code after a raiseError call
 * counts on that call not returning.
 */
#include "access/core/KnxPort.h"

#include "access/core/AccessPortException.h"
#include "access/core/Protocol.h"
#include "knx/KnxLayer.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

#include <array>

// The interface's EMI protocol and link layer: the masks of what it supports, the preferred
// choices, the switches with their checks, and the cEMI local transport layer.

namespace tarvo::access {

namespace {

/// The first of `order` that `supported` holds, 0 when none.
template <std::size_t N>
unsigned int firstSupported(unsigned int supported, const std::array<unsigned int, N>& order)
{
    for (unsigned int candidate : order)
        if (KnxPort::isProtocolSupported(supported, candidate))
            return candidate;
    // 0 is free to mean "none" because isProtocolSupported turns down 0 as a candidate.
    return 0;
}

} // namespace

bool KnxPort::isProtocolSupported(unsigned int supported, unsigned int protocol)
{
    // Every bit of `protocol` must be in the mask: with 5 supported, 4 passes, but 6 fails because
    // 5 & 6 is 4. Without the test for 0, a protocol of 0 would pass against any mask.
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
    return firstSupported(supported, std::array<unsigned int, 3>{Protocol::cEMI, Protocol::EMI1, Protocol::EMI2});
}

unsigned int KnxPort::getPreferredLayer(unsigned int supported) const
{
    using knx::KnxLayer;
    // The order decides, not the bit values: busmonitor is taken only when the link layer is
    // missing, and raw only when both are.
    return firstSupported(supported,
                          std::array<unsigned int, 3>{KnxLayer::LinkLayer, KnxLayer::Busmonitor, KnxLayer::Raw});
}

unsigned int KnxPort::getSupportedProtocols()
{
    return cached<Poco::UInt32>(SupportedProtocols, [this] { return readSupportedProtocolsImpl(); });
}

unsigned int KnxPort::getProtocol()
{
    return cached<Poco::UInt32>(Protocol, [this] {
        const unsigned int protocol = readProtocolImpl();
        // The manager learns the protocol together with the port, so its later requests use the
        // form the interface speaks.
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
        // The manager changes first, then the interface, and the read-back confirms that the
        // interface took the value. The property is set only after that check, so during the
        // switch it still holds the earlier protocol, which the handler below needs.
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
            // With no stored protocol the manager goes back to None. Alone, `Protocol` is the
            // property key; before `::` it names the type, because lookup there considers only
            // types and namespaces.
            const bool hadProtocol = !isEmpty(Protocol);
            _localDeviceManager.setProtocol(hadProtocol ? getProperty(Protocol).convert<unsigned int>()
                                                        : static_cast<unsigned int>(Protocol::None));
        }
        catch (const Poco::Exception& restore)
        {
            // Only logged, so that the error raised below is the one that stopped the switch.
            poco_warning(knxPortLogger(), fmt::format("setProtocol: restoring the protocol failed: {}",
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
    // With no layer stored, an interface on EMI1 or EMI2 is not asked. The 0 is returned without
    // being stored, so a later call under cEMI still reads the real layer.
    if (isEmpty(Layer) && getProtocol() != Protocol::cEMI)
        return 0;
    return cached<Poco::UInt32>(Layer, [this] { return readLayerImpl(); });
}

void KnxPort::setLayer(unsigned int layer)
{
    if (!isLayerSupported(layer))
        raiseError(UnsupportedLayerException(std::to_string(layer)));
    // Emptiness is tested first because getLayer could otherwise start a read from the interface.
    const unsigned int oldLayer = isEmpty(Layer) ? 0 : getLayer();
    try
    {
        // What gets stored is the layer writeLayerImpl reports, which need not be the one asked
        // for.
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
    return isLayerSupported(getSupportedLayers(), knx::KnxLayer::LocalTransportLayer);
}

void KnxPort::enableLocalTransportLayerImpl(bool on)
{
    if (on)
    {
        // Saved before the switch, because setLayer replaces the stored layer. Switching off has
        // only this value to return to, so it must follow a switch on.
        _savedLayer = getLayer();
        setLayer(knx::KnxLayer::LocalTransportLayer);
    }
    else
    {
        setLayer(_savedLayer);
    }
}

// Base forms of the interface's protocol and layer operations

unsigned int KnxPort::readSupportedProtocolsImpl()
{
    // A port type has to supply its own form. With this one and no stored mask, setProtocol and
    // setPreferredProtocol stop here before anything is written.
    throw Poco::NotImplementedException("readSupportedProtocolsImpl");
}

void KnxPort::writeProtocolImpl(unsigned int)
{
    // When setProtocol calls this, it catches the exception, puts the manager back and raises the
    // error.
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

} // namespace tarvo::access
