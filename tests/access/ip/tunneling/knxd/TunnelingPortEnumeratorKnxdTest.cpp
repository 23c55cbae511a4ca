// The tunnelling port enumerator searching every interface of this program's own network
// namespace, where knxd is the only server.

#include "access/core/KnxPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "access/ip/tunneling/TunnelingPortEnumerator.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include "support/KnxdNamespace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo::test;
using tarvo::access::KnxPort;
using tarvo::access::TunnelingPort;
using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

TEST(KnxdTunnelingEnumeration, ListsKnxdWithTheLinkLayerOnly)
{
    KnxdNamespace peer;
    TARVO_REQUIRE_KNXD(peer);
    // Two routes to the same search are compared: the static enumerator and the enumerate method
    // of a port object.
    std::vector<PropertyCollection> fromTheEnumerator;
    tarvo::access::TunnelingPortEnumerator::enumerate(fromTheEnumerator);
    std::vector<PropertyCollection> fromThePort;
    TunnelingPort port;
    ASSERT_TRUE(port.isEnumerable());
    port.enumerate(fromThePort);

    // The same checks run over both lists, so a description that differs between the two routes
    // fails here.
    for (const auto* list : {&fromTheEnumerator, &fromThePort})
    {
        // An ASSERT, because front() on an empty list is undefined; a second entry fails as well.
        ASSERT_EQ(list->size(), 1u) << peer.knxdOutput();
        const PropertyCollection& knxd = list->front();
        EXPECT_EQ(knxd.getProperty("port.type").convert<std::string>(), TunnelingPort::ConnectorTypeLabel);
        EXPECT_EQ(knxd.getProperty(TunnelingPort::IpAddress).convert<std::string>(), peer.serverAddress());
        EXPECT_EQ(knxd.getProperty(TunnelingPort::NetworkInterfaceAddress).convert<std::string>(),
                  peer.localAddress());
        EXPECT_EQ(knxd.getProperty(TunnelingPort::DeviceName).convert<std::string>(), "knxd");
        EXPECT_TRUE(knxd.getProperty(TunnelingPort::IsRoutingServiceSupported).convert<bool>());
        PropertyMeta::EnumItems layers;
        PropertyMeta::getEnumValues(knxd, KnxPort::Layer, layers);
        // The whole list of choices is compared, so a further layer offered beside layer 1 fails,
        // even though the server reports routing support just above.
        EXPECT_EQ(layers, (PropertyMeta::EnumItems{{"Link Layer", 1}})) << "knxd routes too";
    }

    // A port set up from the description opens on knxd.
    TunnelingPort fromDescription;
    // No address is set by hand on this port, so the description alone must carry what open needs.
    fromDescription.setProperties(fromThePort.front());
    fromDescription.open();
    EXPECT_TRUE(fromDescription.isOpen());
    fromDescription.close();
}
