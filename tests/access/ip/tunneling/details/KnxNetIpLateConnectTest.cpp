// A server that stands still under a UDP tunnel and goes on later: it holds the CONNECT_REQUESTs
// that the connector's reconnects send meanwhile and answers each of them once it goes on, as a
// stopped process answers what its socket queued. The channels it grants to connects that gave up
// waiting are given back; the next connect finds a free channel.

#include "TunnelFixture.h"

#include "access/core/AccessPortException.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <set>
#include <utility>
#include <vector>

using namespace tarvo::test;

namespace knxnetip_late_connect_test {

using Exchange = FakeKnxNetIpServer::Exchange;
using Script = FakeKnxNetIpServer::Script;

constexpr std::uint8_t TunnelConnection = 0x04;

/// The 8-octet HPAI at the offset: a CONNECT_REQUEST's control endpoint at 6, a DISCONNECT_REQUEST's at 8.
Bytes hpaiOf(const Bytes& frame, std::size_t offset)
{
    const auto begin = frame.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(begin, begin + 8);
}

/// Holds the server's CONNECT_REQUESTs while it stands still; every other request it answers.
class StandingServer
{
public:
    explicit StandingServer(FakeKnxNetIpServer& server) : _server(server)
    {
        _server.setHandler(kConnectRequest, [this](FakeKnxNetIpServer& s, const Exchange& exchange) {
            if (_still)
                _held.push_back(exchange);
            else
                s.handleConnect(exchange);
        });
    }

    void standStill()
    {
        _server.configure([this](Script&) { _still = true; });
    }

    std::size_t held() const
    {
        std::size_t count = 0;
        _server.configure([&](Script&) { count = _held.size(); });
        return count;
    }

    /// Answers the next connects at once; those held stay held.
    void goOn()
    {
        _server.configure([this](Script&) { _still = false; });
    }

    /// Answers the connects held, in the order they came; with `goOn` the next ones at once too.
    void answerHeld(bool goOn)
    {
        _server.configure([this, goOn](Script&) {
            for (const Exchange& exchange : _held)
                _server.handleConnect(exchange);
            _held.clear();
            _still = !goOn;
        });
    }

private:
    FakeKnxNetIpServer& _server;
    // Under the server's lock (its handlers and configure() run under it).
    bool _still = false;
    std::vector<Exchange> _held;
};

/// The channels of the client's DISCONNECT_REQUESTs, with the HPAI of each.
std::vector<std::pair<std::uint8_t, Bytes>> disconnects(const FakeKnxNetIpServer& server)
{
    std::vector<std::pair<std::uint8_t, Bytes>> out;
    for (const Bytes& request : server.received(kDisconnectRequest))
        out.emplace_back(request.at(6), hpaiOf(request, 8));
    return out;
}

} // namespace knxnetip_late_connect_test

using namespace knxnetip_late_connect_test;

TEST(KnxNetIpLateConnect, ChannelsGrantedToConnectsThatGaveUpAreGivenBackAndTheNextConnectFindsOne)
{
    enum class Answered
    {
        /// The server answers the held connects while no connect of the connector waits.
        WhileNoConnectWaits,
        /// ... while the next connect waits: that one takes the first channel granted.
        WhileTheNextConnectWaits,
        /// ... once the connector stands on a channel that the server gave a later connect.
        WhileConnectedAgain,
    };
    struct Row
    {
        const char* name;
        Answered answered;
        /// The channel the connector stands on once the server has answered (0: none).
        std::uint8_t standsOn;
        /// Each once.
        std::multiset<std::uint8_t> givenBack;
    };
    const Row rows[] = {
        {"answered while no connect waits", Answered::WhileNoConnectWaits, 0, {2, 3}},
        {"answered while the next connect waits", Answered::WhileTheNextConnectWaits, 2, {3}},
        {"answered while connected again", Answered::WhileConnectedAgain, 2, {3}},
    };
    // A failed assertion ends its row only.
    const auto check = [](const Row& row) {
        TunnelFixture f(Transport::Udp);
        StandingServer standing(f.server);
        // As many channels as connects are held: a server whose channels the late grants fill
        // refuses the next connect (0x24) until its own time-out ends them.
        f.server.configure([](Script& s) { s.maxChannels = 2; });
        f.open();
        // The server ends the channel and stands still under the connector's next connect.
        standing.standStill();
        f.server.sendDisconnectRequest(1);
        ASSERT_TRUE(eventually([&] { return !f.connector->isLogicalConnected(); }));
        EXPECT_THROW(f.send(groupWrite(1)), tarvo::access::NoResponseLocalDeviceException);
        ASSERT_EQ(standing.held(), 1u);

        switch (row.answered)
        {
        case Answered::WhileNoConnectWaits:
            EXPECT_THROW(f.send(groupWrite(2)), tarvo::access::NoResponseLocalDeviceException);
            ASSERT_EQ(standing.held(), 2u);
            standing.answerHeld(true);
            break;
        case Answered::WhileTheNextConnectWaits:
        {
            std::future<void> waiting = std::async(std::launch::async, [&] { f.send(groupWrite(2)); });
            ASSERT_TRUE(eventually([&] { return standing.held() == 2; }));
            standing.answerHeld(true);
            EXPECT_NO_THROW(waiting.get());
            break;
        }
        case Answered::WhileConnectedAgain:
            standing.goOn();
            f.send(groupWrite(2));
            ASSERT_TRUE(f.connector->isLogicalConnected());
            standing.answerHeld(true);
            break;
        }

        // Every channel granted late is given back, from the endpoint the connects were sent
        // from (the one after the server's disconnect binds anew, the later ones keep its socket).
        std::set<std::uint8_t> expectedOpen;
        if (row.standsOn != 0)
            expectedOpen.insert(row.standsOn);
        ASSERT_TRUE(eventually([&] { return f.server.channels(TunnelConnection) == expectedOpen; }))
            << "the server holds " << f.server.channels(TunnelConnection).size() << " tunnelling channels";
        EXPECT_EQ(f.connector->isLogicalConnected(), row.standsOn != 0);
        if (row.standsOn != 0)
        {
            EXPECT_EQ(f.connector->getChannelId(), row.standsOn);
        }
        const auto connects = f.server.received(kConnectRequest);
        const Bytes endpoint = hpaiOf(connects.back(), 6);
        for (std::size_t i = 1; i < connects.size(); ++i)
            EXPECT_EQ(hpaiOf(connects[i], 6), endpoint) << "connect " << i;
        std::multiset<std::uint8_t> disconnected;
        for (const auto& [channel, hpai] : disconnects(f.server))
        {
            disconnected.insert(channel);
            EXPECT_EQ(hpai, endpoint) << "channel " << int(channel);
        }
        EXPECT_EQ(disconnected, row.givenBack);

        // The next send finds a free channel (or the one the connector stands on), and the
        // tunnel carries it.
        f.send(groupWrite(5));
        ASSERT_TRUE(f.connector->isLogicalConnected());
        EXPECT_EQ(f.server.channels(TunnelConnection), (std::set<std::uint8_t>{f.connector->getChannelId()}));
        EXPECT_EQ(f.lastReceived(kTunnelingRequest).at(7), f.connector->getChannelId());
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        check(row);
    }
}
