// The KNXnet/IP functions of the C interface against knxd, in this program's own network
// namespace, where knxd is the only server: the enumerations find it, two access ports
// tunnelled to it hear each other, and a routing port joins its group.

#include "KnxdAccessPorts.h"
#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/KnxdNamespace.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Timespan.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

TARVO_KNXD_TEST_PROGRAM();

using namespace tarvo::test;
using tarvo::access::RoutingPort;
using tarvo::access::TunnelingPort;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t KnxdAddress = 0x11FA; // 1.1.250

/// The GroupValue_Writes to one group address a telegram callback saw.
class GroupWrites
{
public:
    explicit GroupWrites(uint16_t group) : _group(group) {}

    static void onTelegram(const uint8_t* telegram, uint32_t length, void* self)
    {
        auto& writes = *static_cast<GroupWrites*>(self);
        uint16_t destination = 0;
        if (!tarvo_ap_is_group_write(telegram, length) || tarvo_ap_get_dest(telegram, length, &destination) != 0 ||
            destination != writes._group)
            return;
        std::lock_guard<std::mutex> lock(writes._mutex);
        writes._seen.emplace_back(telegram, telegram + length);
        writes._changed.notify_all();
    }

    /// The writes seen once the first came, or none after 3 s.
    std::vector<Bytes> wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(3), [this] { return !_seen.empty(); });
        return _seen;
    }

private:
    const uint16_t _group;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Bytes> _seen;
};

uint16_t sourceOf(const Bytes& telegram)
{
    uint16_t source = 0;
    tarvo_ap_get_src(telegram.data(), static_cast<uint32_t>(telegram.size()), &source);
    return source;
}

class VanticKnxdTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (const int32_t ap : handles)
            tarvo_ap_release(ap);
    }

    int32_t create()
    {
        const int32_t ap = tarvo_ap_create();
        handles.push_back(ap);
        return ap;
    }

    /// A tunnel to knxd through the link, on a new handle.
    int32_t tunnelled()
    {
        const int32_t ap = create();
        EXPECT_EQ(openTunnelToKnxd(ap, peer), TARVO_OK)
            << errorText(errors.take().at(0)) << "\n" << peer.knxdOutput();
        return ap;
    }

    /// A GroupValue_Write of the 1-bit value to the group through `from`; what a callback on
    /// `listener` saw of it.
    std::vector<Bytes> writeAndHear(int32_t from, int32_t listener, uint16_t group, uint8_t value)
    {
        GroupWrites writes(group);
        uint32_t key = 0;
        EXPECT_EQ(tarvo_ap_register_telegram_callback(listener, &GroupWrites::onTelegram, &writes, &key), TARVO_OK);
        EXPECT_EQ(tarvo_ap_group_write(from, group, &value, 1), TARVO_OK) << errorText(errors.take().at(0));
        const std::vector<Bytes> seen = writes.wait();
        EXPECT_EQ(tarvo_ap_remove_telegram_callback(listener, key), TARVO_OK);
        return seen;
    }

    template <typename Port>
    std::shared_ptr<Port> portOf(int32_t ap) const
    {
        return std::dynamic_pointer_cast<Port>(VanticAccessHolder::lookup(ap)->getAccessPort());
    }

    KnxdNamespace peer;
    ErrorCallbackRecorder errors;
    std::vector<int32_t> handles;
};

} // namespace

TEST_F(VanticKnxdTest, TheTunnellingEnumerationFindsKnxd)
{
    TARVO_REQUIRE_KNXD(peer);
    const int32_t ap = create();
    std::vector<ip_tunn_dev_t> records(4);
    std::memset(records.data(), 0xEE, records.size() * sizeof(ip_tunn_dev_t));
    uint32_t count = static_cast<uint32_t>(records.size());
    ASSERT_EQ(tarvo_ap_enum_ip_tunn(ap, records.data(), &count), TARVO_OK) << errorText(errors.take().at(0));
    ASSERT_EQ(count, 1u) << peer.knxdOutput();
    const ip_tunn_dev_t& knxd = records[0];
    EXPECT_EQ(knxd.ip_address, peer.serverAddress());
    EXPECT_EQ(knxd.iface_address, peer.localAddress());
    EXPECT_STREQ(knxd.dev_name, "knxd");
    EXPECT_EQ(knxd.ind_addr, KnxdAddress);
    EXPECT_EQ(knxd.security_supported, 0);
    EXPECT_EQ(knxd.tunneling_secure, 0);
    EXPECT_EQ(knxd.slot_count, 0) << "a tunnelling version 1 server lists no slots";
    EXPECT_EQ(records[1].ind_addr, 0xEEEE) << "one record written";

    // The description of knxd alone fills the same record.
    ip_tunn_dev_t described;
    ASSERT_EQ(tarvo_ap_read_ip_tunn_device_info(ap, peer.serverAddress().c_str(), KnxdNamespace::Port,
                                                peer.localAddress().c_str(), &described),
              TARVO_OK);
    EXPECT_STREQ(described.dev_name, "knxd");
    EXPECT_EQ(described.ind_addr, KnxdAddress);
    EXPECT_EQ(std::memcmp(described.mac_address, knxd.mac_address, sizeof knxd.mac_address), 0);
}

TEST_F(VanticKnxdTest, AGroupWriteOnOneTunnelReachesTheOther)
{
    TARVO_REQUIRE_KNXD(peer);
    const int32_t sender = tunnelled();
    const int32_t listener = tunnelled();
    const std::vector<Bytes> seen = writeAndHear(sender, listener, 0x0A21, 1);
    ASSERT_EQ(seen.size(), 1u) << peer.knxdOutput();
    EXPECT_EQ(sourceOf(seen.front()), portOf<TunnelingPort>(sender)->getTunnelIndividualAddress());
    EXPECT_EQ(seen.front().back(), 0x81);
}

TEST_F(VanticKnxdTest, ARoutingPortJoinsTheGroupThatTheRoutingEnumerationSees)
{
    TARVO_REQUIRE_KNXD(peer);
    const int32_t ap = create();
    std::vector<ip_rout_info_t> groups(2);
    uint32_t count = static_cast<uint32_t>(groups.size());
    ASSERT_EQ(tarvo_ap_enum_ip_rout(ap, groups.data(), &count), TARVO_OK) << errorText(errors.take().at(0));
    ASSERT_EQ(count, 1u) << peer.knxdOutput();
    EXPECT_STREQ(groups[0].multicast_address, "224.0.23.12");
    EXPECT_EQ(groups[0].iface_address, peer.localAddress());
    EXPECT_EQ(groups[0].routing_devices, 1u);

    // Secure routing is refused before anything is touched; a null group is the system-setup one.
    EXPECT_EQ(tarvo_ap_open_ip_rout(ap, nullptr, groups[0].iface_address, true), TARVO_ERROR_NULL_POINTER);
    EXPECT_EQ(VanticAccessHolder::lookup(ap)->getAccessPort(), nullptr);
    ASSERT_EQ(tarvo_ap_open_ip_rout(ap, nullptr, groups[0].iface_address, false), TARVO_OK)
        << errorText(errors.take().at(0));
    const auto routing = portOf<RoutingPort>(ap);
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(routing->getMulticastAddress(), "224.0.23.12");
    EXPECT_EQ(routing->getNetworkInterface(), peer.localAddress());

    // What the routing port sends reaches a tunnel through knxd.
    const std::vector<Bytes> seen = writeAndHear(ap, tunnelled(), 0x0A22, 0);
    ASSERT_EQ(seen.size(), 1u) << peer.knxdOutput();
    EXPECT_EQ(sourceOf(seen.front()), RoutingPort::DefaultIndividualAddress);

    // A tunnelling open on the same handle closes the routing port first.
    ASSERT_EQ(openTunnelToKnxd(ap, peer), TARVO_OK);
    EXPECT_FALSE(routing->isOpen());
    EXPECT_NE(portOf<TunnelingPort>(ap), nullptr);
    EXPECT_EQ(tarvo_ap_is_open(ap), 1);
}

// knxd listens on 0.0.0.0 and answers from whichever of its addresses the system picks for the
// way back: to a client in its own namespace bound to the second link's address, that address,
// not the one the client asked (its connect response names it as the data endpoint). The
// description and the tunnel open through the named interface all the same, and carry group
// writes both ways to a tunnel of this side.
TEST(VanticKnxdMultiHomed, ATunnelOpensThroughTheNamedInterfaceWhenKnxdAnswersFromItsOtherAddress)
{
    KnxdNamespace peer(2);
    TARVO_REQUIRE_KNXD(peer);
    ErrorCallbackRecorder errors;
    const std::string server = peer.serverAddress();
    const std::string other = peer.link(1).peerAddress;
    const int32_t multiHomed = tarvo_ap_create();
    const int32_t listener = tarvo_ap_create();
    // The sockets of the description and of both connections are made here, in knxd's namespace.
    peer.inPeerNamespace([&] {
        // What the set-up rests on: knxd's answer comes from the other address.
        Poco::Net::DatagramSocket probe(Poco::Net::SocketAddress(other, 0), false);
        const Bytes request{0x06, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, 0, 0, 0, 0, 0, 0};
        probe.sendTo(request.data(), static_cast<int>(request.size()), Poco::Net::SocketAddress(server, KnxdNamespace::Port));
        ASSERT_TRUE(probe.poll(Poco::Timespan(3, 0), Poco::Net::Socket::SELECT_READ));
        std::vector<uint8_t> answer(300);
        Poco::Net::SocketAddress sender;
        probe.receiveFrom(answer.data(), static_cast<int>(answer.size()), sender);
        ASSERT_EQ(sender.host().toString(), other) << "knxd answered from the address asked";

        ip_tunn_dev_t described;
        EXPECT_EQ(tarvo_ap_read_ip_tunn_device_info(multiHomed, server.c_str(), KnxdNamespace::Port, other.c_str(),
                                                    &described),
                  TARVO_OK)
            << errorText(errors.take().at(0));
        EXPECT_STREQ(described.dev_name, "knxd");
        EXPECT_EQ(described.ip_address, server);
        EXPECT_EQ(tarvo_ap_open_ip_ex(multiHomed, server.c_str(), other.c_str()), TARVO_OK)
            << errorText(errors.take().at(0)) << "\n" << peer.knxdOutput();
    });
    ASSERT_EQ(tarvo_ap_is_open(multiHomed), 1);
    ASSERT_EQ(tarvo_ap_open_ip_ex(listener, server.c_str(), peer.localAddress().c_str()), TARVO_OK)
        << errorText(errors.take().at(0));

    for (const auto& [from, to, group] : {std::make_tuple(multiHomed, listener, uint16_t{0x0A31}),
                                          std::make_tuple(listener, multiHomed, uint16_t{0x0A32})})
    {
        SCOPED_TRACE(testing::Message() << "group " << group);
        GroupWrites writes(group);
        uint32_t key = 0;
        const uint8_t on = 1;
        ASSERT_EQ(tarvo_ap_register_telegram_callback(to, &GroupWrites::onTelegram, &writes, &key), TARVO_OK);
        EXPECT_EQ(tarvo_ap_group_write(from, group, &on, 1), TARVO_OK) << errorText(errors.take().at(0));
        EXPECT_EQ(writes.wait().size(), 1u) << peer.knxdOutput();
        EXPECT_EQ(tarvo_ap_remove_telegram_callback(to, key), TARVO_OK);
    }
    EXPECT_EQ(tarvo_ap_is_open(multiHomed), 1);
    tarvo_ap_release(listener);
    tarvo_ap_release(multiHomed);
}
