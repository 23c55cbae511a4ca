/*
 * Turns a KNXnet/IP device search into a list of routing ports. Devices that route are grouped by
 * multicast group and the local interface they were found on, and each group becomes one property
 * collection with its device count. The overload taking a device list does the grouping; the other
 * one runs the search and passes its result on.
 */
#include "access/ip/routing/RoutingPortEnumerator.h"

#include "access/ip/details/EnumerationFailures.h"
#include "access/ip/details/KnxNetIpDevice.h"
#include "access/ip/details/KnxNetIpDeviceEnumerator.h"
#include "connector/Connector.h"
#include "knx/DPT_Media.h"
#include "knx/IpAddress.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Types.h>

#include <map>
#include <utility>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("knx.access.RoutingPortEnumerator");
    return instance;
}

bool isRoutingDevice(const KnxNetIpDevice& device)
{
    const bool routes = knx::DPT_Media::isIpSupported(device.getKnxMedium())
                        || device.isServiceSupported(knx::ServiceFamilyID::Routing);
    // A device without a usable multicast address is left out even if it claims routing, since no
    // port could be opened on that group.
    return routes && device.getRoutingMulticastAddress().isMulticastAddress();
}

} // namespace

void RoutingPortEnumerator::enumerate(std::vector<utility::PropertyCollection>& list)
{
    loggingEnumerationFailures(logger(), [&] {
        KnxNetIpDeviceEnumerator search;
        enumerate(search.enumerate(), list);
    });
}

void RoutingPortEnumerator::enumerate(const std::vector<KnxNetIpDevice>& devices,
                                      std::vector<utility::PropertyCollection>& list)
{
    loggingEnumerationFailures(logger(), [&] {
        // (group, interface) -> number of devices
        std::map<std::pair<knx::IpAddress, knx::IpAddress>, Poco::UInt32> groups;
        // A new key starts at zero, so three devices on one group, two seen through one interface
        // and one through another, give two entries with counts 2 and 1.
        for (const KnxNetIpDevice& device : devices)
        {
            if (isRoutingDevice(device))
                ++groups[{device.getRoutingMulticastAddress(), device.getNetworkInterface()}];
        }
        // The map's order makes the entries sorted by group, then interface; they are appended to
        // whatever the list already holds.
        for (const auto& [group, count] : groups)
        {
            utility::PropertyCollection entry;
            entry.setProperty(connector::Connector::PortType, RoutingPortKeys::ConnectorTypeLabel);
            entry.setProperty(RoutingPortKeys::MulticastAddress, group.first.toString());
            entry.setProperty(RoutingPortKeys::NetworkInterfaceAddress, group.second.toString());
            entry.setProperty(NumberOfRoutingDevices, count);
            list.push_back(std::move(entry));
        }
    });
}

} // namespace tarvo::access
