#include "access/ip/tunneling/TunnelingPortEnumerator.h"

#include "access/core/KnxPort.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortDescription.h"
#include "knx/KnxLayer.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>

#include <fmt/format.h>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.TunnelingPortEnumerator");
    return instance;
}

void logFailure(const Poco::Exception& e)
{
    if (logger().error())
        logger().error(fmt::format("{}", e.displayText()));
}

utility::PropertyCollection describe(const KnxNetIpDevice& device)
{
    utility::PropertyCollection description;
    description.setProperty(connector::Connector::PortType, TunnelingPort::ConnectorTypeLabel);
    setTunnelingProperties(description, device);
    const unsigned int layers = TunnelingPort::supportedLayers(description);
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
    try
    {
        KnxNetIpDeviceEnumerator search;
        const KnxNetIpDeviceEnumerator::Devices devices = search.enumerate();
        enumerate(devices, ports);
    }
    catch (const Poco::Exception& e)
    {
        logFailure(e);
    }
}

void TunnelingPortEnumerator::enumerate(const std::vector<KnxNetIpDevice>& devices,
                                        std::vector<utility::PropertyCollection>& ports)
{
    try
    {
        for (const KnxNetIpDevice& device : devices)
        {
            if (device.isServiceSupported(knx::ServiceFamilyID::Tunnelling))
                ports.push_back(describe(device));
        }
    }
    catch (const Poco::Exception& e)
    {
        logFailure(e);
    }
}

} // namespace tarvo::access
