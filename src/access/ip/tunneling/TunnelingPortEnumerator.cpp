/*
 * Builds one property collection for each discovered server that offers tunnelling. The search
 * form feeds its devices to the list form, which filters them and passes each match to describe;
 * there the settings come first and the layer enumeration is derived from them.
 */
#include "access/ip/tunneling/TunnelingPortEnumerator.h"

#include "access/core/KnxPort.h"
#include "access/ip/details/EnumerationFailures.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "knx/KnxLayer.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.TunnelingPortEnumerator");
    return instance;
}

utility::PropertyCollection describe(const KnxNetIpDevice& device)
{
    utility::PropertyCollection description;
    description.setProperty(connector::Connector::PortType, TunnelingPort::ConnectorTypeLabel);
    setTunnelingProperties(description, device);
    // Needs the routing flag that setTunnelingProperties has just written; asked earlier, it would
    // report the busmonitor for routing servers too.
    const unsigned int layers = supportedTunnelingLayers(description);
    utility::PropertyMeta::EnumItems items;
    for (const unsigned int layer : {unsigned(knx::KnxLayer::LinkLayer), unsigned(knx::KnxLayer::Busmonitor)})
    {
        if (KnxPort::isLayerSupported(layers, layer))
            items.emplace_back(knx::KnxLayer::getDescription(layer), layer);
    }
    utility::PropertyMeta::setEnumValues(description, KnxPort::Layer, items);
    return description;
}

} // namespace

void TunnelingPortEnumerator::enumerate(std::vector<utility::PropertyCollection>& ports)
{
    // This outer guard covers the search itself; the nested call handles failures while
    // describing.
    loggingEnumerationFailures(logger(), [&] {
        KnxNetIpDeviceEnumerator search;
        enumerate(search.enumerate(), ports);
    });
}

void TunnelingPortEnumerator::enumerate(const std::vector<KnxNetIpDevice>& devices,
                                        std::vector<utility::PropertyCollection>& ports)
{
    loggingEnumerationFailures(logger(), [&] {
        for (const KnxNetIpDevice& device : devices)
        {
            // Describing a server without the tunnelling family would fail and end the whole
            // enumeration, so such servers are skipped first. A collection is appended only once
            // it is complete.
            if (device.isServiceSupported(knx::ServiceFamilyID::Tunnelling))
                ports.push_back(describe(device));
        }
    });
}

} // namespace tarvo::access
