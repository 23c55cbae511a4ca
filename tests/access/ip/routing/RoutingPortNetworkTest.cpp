/*
 * Runs a routing port against scripted routers on the loopback interface of the test's own network
 * namespace. The routers send frames that the port has to pass on, drop or log, and they collect
 * what the port sends. Local confirmations and received telegrams come back through the port's
 * receive queue, while SentTelegrams listens to its transmit signal. Failed and refused opens are
 * covered too, as is the logging of key-bearing telegrams.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "connector/PacketTrace.h"
#include "support/EveryLogger.h"
#include "support/KeyTelegrams.h"
#include "support/LogCapture.h"
#include "support/OddFraming.h"

#include "RoutingTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvo::test::routing {
namespace {

using access::KnxPacket;
using access::RoutingPort;
using Clock = std::chrono::steady_clock;

/// The telegrams a port reports as sent, from its notification worker.
class SentTelegrams
{
public:
    // The slot holds a pointer to this object and runs on the port's worker thread, hence the lock
    // around the vector. Construct it before the send that is to be observed, as telegrams
    // reported earlier are not seen.
    explicit SentTelegrams(connector::Connector& port)
        : _connection(port.getPacketSignalTx().connect([this](std::shared_ptr<connector::Packet> packet) {
            std::lock_guard<std::mutex> lock(_mutex);
            _sent.push_back(packet->getBuffer());
            _changed.notify_all();
        }))
    {
    }

    /// The first sent telegram within a second, or none.
    Bytes first()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The predicate is checked before waiting, so a telegram that was reported before this
        // call is found at once, and a spurious wake-up does not end the wait.
        _changed.wait_for(lock, std::chrono::seconds(1), [this] { return !_sent.empty(); });
        return _sent.empty() ? Bytes() : _sent.front();
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<Bytes> _sent;
    // Declared last, so it is connected after the mutex, condition and vector that the slot uses
    // exist, and it is disconnected before they are destroyed.
    boost::signals2::scoped_connection _connection;
};

class RoutingPortOnLoopback : public ::testing::Test
{
protected:
    void SetUp() override { TARVO_REQUIRE_OWN_NETWORK_NAMESPACE(); }

    // The receive queue is enabled before the open, so that a telegram arriving right after it is
    // not lost. A failed ASSERT_TRUE leaves only this helper; the calling test runs on.
    void openPort(const std::string& group)
    {
        port.enableRxQueue(true);
        port.open(group, Loopback);
        ASSERT_TRUE(port.isOpen());
    }

    // Returns no octets when nothing came in time. Tests that expect silence compare with an empty
    // text, and received().at(0) throws in that case.
    Bytes received(long milliseconds = 500)
    {
        const auto packet = nextPacket(port, milliseconds);
        return packet ? packet->getBuffer() : Bytes();
    }

    RoutingPort port;
};

TEST_F(RoutingPortOnLoopback, SystemSetupGroupNeedsOneChannelForBothServices)
{
    openPort(SystemSetupGroup);
    EXPECT_EQ("224.0.23.12 on 127.0.0.1", port.getDescription());
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes indication = groupWrite(0x29, 0xBC);
    const Bytes acknowledged = groupWrite(0x29, 0xBE);
    const Bytes broadcast = groupWrite(0x29, 0xAC);

    // The telegram to be refused goes first. If it were let in, the first received() would return
    // it instead of the indication.
    router.send(ScriptedRouter::frame(RoutingIndication, acknowledged));
    router.send(ScriptedRouter::frame(RoutingIndication, indication));
    // This one arrives because of its service: for the same control field 0xAC in a plain
    // telegram, the receive filter tests expect shouldRoute() to say no.
    router.send(ScriptedRouter::frame(RoutingSystemBroadcast, broadcast));

    EXPECT_EQ(hexText(indication), hexText(received()));
    EXPECT_EQ(hexText(broadcast), hexText(received()));
    EXPECT_EQ("", hexText(received(200))) << "the link layer let an acknowledge request in";
}

TEST_F(RoutingPortOnLoopback, AnotherGroupHearsOnlySystemBroadcastsOfTheSystemSetupGroup)
{
    openPort(OtherGroup);
    ScriptedRouter systemSetup(SystemSetupGroup, Loopback, OtherLoopbackHost);
    ScriptedRouter group(OtherGroup, Loopback, OtherLoopbackHost);
    const Bytes indication = groupWrite(0x29, 0xBC);
    const Bytes broadcast = groupWrite(0x29, 0xAC);

    // The indication is sent ahead of the broadcast, so receiving the broadcast first shows that
    // the indication was dropped and not merely late.
    systemSetup.send(ScriptedRouter::frame(RoutingIndication, indication));
    systemSetup.send(ScriptedRouter::frame(RoutingSystemBroadcast, broadcast));
    EXPECT_EQ(hexText(broadcast), hexText(received()));
    EXPECT_EQ("", hexText(received(200))) << "a routing indication of 224.0.23.12 came through";

    // The same telegram on the port's own group does arrive, so it was the group and not the
    // content that kept it out above.
    group.send(ScriptedRouter::frame(RoutingIndication, indication));
    EXPECT_EQ(hexText(indication), hexText(received()));
}

TEST_F(RoutingPortOnLoopback, LDataReqGoesOutAdaptedAndIsConfirmed)
{
    openPort(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    SentTelegrams sent(port);
    // The adaptation changes three things: message code 0x11 becomes 0x29, control field 1 goes
    // from 0x9C to 0xBC by setting bit 0x20, and the empty source 0x0000 becomes the port's own
    // address 0xFF12. The confirmation carries the adapted fields under code 0x2E, while the
    // transmit signal reports the request as it was before.
    const Bytes request = groupWrite(0x11, 0x9C, 0x0000);

    port.send(std::make_shared<KnxPacket>(request));

    const auto datagram = router.receive(1000);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(hexText(ScriptedRouter::frame(RoutingIndication, groupWrite(0x29, 0xBC, 0xFF12))), hexText(*datagram));
    EXPECT_EQ(hexText(groupWrite(0x2E, 0xBC, 0xFF12)), hexText(received())) << "the L_Data.con";
    EXPECT_EQ(hexText(request), hexText(sent.first())) << "sent as the caller gave it";
}

TEST_F(RoutingPortOnLoopback, WithoutAutoAdaptTheRequestGoesOutUnchangedAndUnconfirmed)
{
    openPort(SystemSetupGroup);
    // Set on the open port, so it has to take effect without a reopen. Code 0x11 and source 0x0000
    // then go out as given, and no 0x2E telegram reaches the queue.
    port.setAutoAdapt(false);
    port.setLDataConfirmTimeout(0);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    const Bytes request = groupWrite(0x11, 0x9C, 0x0000);

    port.send(std::make_shared<KnxPacket>(request));

    const auto datagram = router.receive(1000);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(hexText(ScriptedRouter::frame(RoutingIndication, request)), hexText(*datagram));
    EXPECT_EQ("", hexText(received(200)));
}

TEST_F(RoutingPortOnLoopback, SecondSendStartsAtLeastTheDelayAfterTheFirstReturned)
{
    openPort(SystemSetupGroup);
    port.setDelayTime(300);
    const auto telegram = std::make_shared<KnxPacket>(groupWrite(0x11, 0xBC));
    port.send(telegram);
    // The time is taken after the first send has returned, so its own duration does not count
    // towards the 300 ms. Only a lower bound is checked, which a slow machine cannot break.
    const auto firstReturned = Clock::now();
    port.send(telegram);
    EXPECT_GE(Clock::now() - firstReturned, std::chrono::milliseconds(300));
}

TEST_F(RoutingPortOnLoopback, OverlappingSendsAreBothConfirmed)
{
    openPort(SystemSetupGroup);
    port.setDelayTime(0);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed. The texts are read after the joins.
    std::vector<std::string> failures(2);
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < failures.size(); ++i)
    {
        senders.emplace_back([this, i, &failures] {
            // An exception that left the thread function would terminate the program, so it is
            // kept as text for the comparison below.
            try
            {
                port.send(std::make_shared<KnxPacket>(groupWrite(0x11, 0xBC, static_cast<std::uint16_t>(0x1101 + i))));
            }
            catch (const Poco::Exception& e)
            {
                failures[i] = e.displayText();
            }
        });
    }
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ((std::vector<std::string>{"", ""}), failures);
    EXPECT_EQ(2u, router.drain(300).size());
    // Which sender is confirmed first is not fixed, so only the message code 0x2E is checked, once
    // for each sender.
    EXPECT_EQ(0x2E, received().at(0));
    EXPECT_EQ(0x2E, received().at(0));
}

TEST_F(RoutingPortOnLoopback, SecuredFramesAreLoggedAndThePortReceivesOn)
{
    openPort(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    LogCapture log({"tarvo.connector.ConnectorNotificationHandler", "knx.access.RoutingPort"},
                   Poco::Message::PRIO_INFORMATION);
    const Bytes indication = groupWrite(0x29, 0xBC);

    router.send(ScriptedRouter::frame(0x0950, Bytes(40, 0x00)));
    router.send(ScriptedRouter::frame(0x0955, Bytes(24, 0x00)));
    router.send(ScriptedRouter::frame(RoutingBusy, {0x06, 0x00, 0x00, 0x10, 0x00, 0x00}));
    router.send(ScriptedRouter::frame(0x0201, {0x08, 0x01, 127, 0, 0, 2, 0x0E, 0x57}));
    // Sent after the four frames that must not reach the queue, so its arrival shows that the port
    // went on receiving after them.
    router.send(ScriptedRouter::frame(RoutingIndication, indication));

    EXPECT_EQ(hexText(indication), hexText(received()));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(2u, log.count("Security is not supported"));
    // The log names services in decimal: 1330 is 0x0532, the busy frame, and 513 is 0x0201, the
    // search request.
    EXPECT_EQ(1u, log.count("Received unexpected frame 1330"));
    EXPECT_EQ(0u, log.count("Received unexpected frame 513")) << "search requests are passed over quietly";
}

TEST_F(RoutingPortOnLoopback, SecureRoutingIsRefusedBeforeAnySocket)
{
    port.setSecure(true);
    try
    {
        port.open(SystemSetupGroup, Loopback);
        FAIL() << "opened";
    }
    catch (const access::AccessPortException& e)
    {
        EXPECT_EQ(4096, e.code());
        EXPECT_EQ("tarvoAccess exception: Security is not supported", e.displayText());
    }
    EXPECT_FALSE(port.isOpen());
    // The code of the refused open can still be read from the port after the exception has been
    // handled.
    EXPECT_EQ(4096u, port.getLastErrorCode());
    // Nothing holds the group: a plain port opens on it at once.
    RoutingPort plain;
    plain.open(SystemSetupGroup, Loopback);
    EXPECT_TRUE(plain.isOpen());
}

// Neither an address that no interface has nor a text that is no address may leave anything behind
// that blocks a later open. Sending on the closed port throws instead of queueing, and the same
// port object can be opened a second time.
TEST_F(RoutingPortOnLoopback, BadInterfaceLeavesThePortClosedAndItOpensAgainLater)
{
    EXPECT_THROW(port.open(SystemSetupGroup, "10.9.9.9"), Poco::Exception);
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.open("not a group", Loopback), Poco::Exception);
    EXPECT_FALSE(port.isOpen());

    openPort(SystemSetupGroup);
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_THROW(port.send(std::make_shared<KnxPacket>(groupWrite(0x11, 0xBC))), access::PortOpenException);
    openPort(SystemSetupGroup);
    port.send(std::make_shared<KnxPacket>(groupWrite(0x11, 0xBC)));
}

// A router that sends the key-bearing telegrams of its line framed in each odd way, each
// followed by the telegram in a plain routing indication, while the port sends key-bearing
// telegrams of its own: no record of any logger (rx and tx lines, warnings, the packet trace)
// shows three key octets in a row, the dumps say what they hid, and the port receives on.
TEST_F(RoutingPortOnLoopback, OddDatagramsOfARouterLogNoKey)
{
    const Bytes key{0x9A, 0x9B, 0x9C, 0x9D};
    const Bytes fdsk{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};
    // Every logger's channel is set before the port's threads log.
    EveryLogger logs;
    openPort(SystemSetupGroup);
    ScriptedRouter router(SystemSetupGroup, Loopback, OtherLoopbackHost);
    connector::PacketTrace trace(port);
    const Bytes marker = groupWrite(0x29, 0xBC);
    std::vector<std::string> unmarked;
    for (const OddFraming::Case& framing : OddFraming::cases())
    {
        for (const KeyTelegram& telegram : keyTelegrams(key, fdsk))
        {
            // What the line carries: link-layer telegrams as indications.
            if (telegram.cemi[0] != 0x11 && telegram.cemi[0] != 0x29 && telegram.cemi[0] != 0x2E)
                continue;
            Bytes indication = telegram.cemi;
            // The router plays the bus side, so requests and confirmations are turned into
            // indications before they are framed.
            indication[0] = 0x29;
            const OddFraming::Carried carried{RoutingIndication, {}, indication};
            for (const Bytes& datagram : framing.datagrams(carried))
                router.send(datagram);
            router.send(OddFraming::datagram(carried));
            // Only requests are also sent by the port itself, which brings the transmit lines into
            // the captured log.
            if (telegram.cemi[0] == 0x11)
                port.send(std::make_shared<KnxPacket>(telegram.cemi));
            router.send(ScriptedRouter::frame(RoutingIndication, marker));
            bool marked = false;
            // The odd and plain indications and the port's own confirmations may stand in the
            // queue before the marker, so up to 20 telegrams are read and dropped until it turns
            // up. This also empties the queue up to the marker for the next round. Silence ends
            // the loop after about 2 seconds.
            for (int i = 0; i < 20 && !marked; ++i)
                marked = hexText(received(100)) == hexText(marker);
            if (!marked)
                unmarked.push_back(std::string(framing.name) + ", " + telegram.name);
        }
    }
    // The message is built only when the check fails, so front() is not called on an empty vector.
    EXPECT_TRUE(unmarked.empty()) << "the port stopped receiving at " << unmarked.front();
    std::vector<std::string> forms = EveryLogger::runsOf(key, 3);
    for (const std::string& form : EveryLogger::runsOf(fdsk, 3))
        forms.push_back(form);
    std::size_t hidden = 0;
    for (const std::string& text : logs.texts())
    {
        hidden += text.find(" hidden)") != std::string::npos;
        const std::string squeezed = EveryLogger::squeezed(text);
        for (const std::string& form : forms)
            EXPECT_EQ(squeezed.find(form), std::string::npos) << "a key in the log: " << text;
    }
    // Without this check the test would also pass if no key-bearing telegram had been dumped at
    // all.
    EXPECT_NE(hidden, 0u) << "no line says what it hid";
}

} // namespace
} // namespace tarvo::test::routing
