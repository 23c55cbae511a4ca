/*
 * Routes packets and events through a connector and checks what the attached trace makes of them:
 * a log line or a call to its decoders. While a PacketTrace has no decoder it logs the direction
 * and masked hex; once one is added, the decoder gets the raw bytes instead and the log carries
 * just tag texts and error lines. The fixture pairs a connector that delivers before the route
 * call returns with a capture of the trace's logger, so a test can compare right after routing.
 * One test uses a plain Connector, which delivers on a worker, and another starts its own threads
 * to replace a decoder that is running.
 */
#include "ConnectorTestSupport.h"

#include "support/SyncConnector.h"

#include "access/core/KnxPacket.h"

#include "connector/EventTrace.h"
#include "connector/PacketTrace.h"
#include "connector/SlotGate.h"
#include "connector/TagPacket.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace tarvo;
using connector::Connector;
using connector::EventTrace;
using connector::PacketTrace;
using test::SyncConnector;

namespace {

// One decoder call, kept for comparison afterwards. The decoder is handed a bare pointer and a
// size, so the bytes are copied into a vector while the call lasts.
struct Decoded
{
    std::vector<uint8_t> bytes;
    // As the trace passed it on: 1 for a packet given to routeTx.
    int direction;
};

/// A cEMI L_Data.req carrying A_Key_Write, level 1, key 11 22 33 44.
const std::vector<uint8_t> KeyWrite = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x11, 0x05,
                                       0x06, 0x43, 0xD3, 0x01, 0x11, 0x22, 0x33, 0x44};

class PacketTraceTest : public ::testing::Test
{
protected:
    SyncConnector connector;
    // Collects the lines of this one logger. GoogleTest builds a new fixture for each test, so the
    // exact line counts below start from zero.
    tarvo::test::LogCapture log{{"tarvo.connector.PacketTrace"}};
};

} // namespace

TEST_F(PacketTraceTest, WithoutDecodersPacketsAreLoggedAsHexWithTheirDirection)
{
    PacketTrace trace(connector);
    // An M_PropRead.req: a cEMI message the masking places whole.
    auto packet = tarvo::test::makePacket({0xFC, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01});
    connector.routeRx(packet);
    connector.routeTx(packet);
    // Emits on the signal directly, past routeTx, with direction 2 where routeTx gives 1. The
    // trace words both as Tx, hence the third line expected below.
    connector.getPacketSignal()(packet, 2);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Rx : FC 00 00 01 38 10 01", "Tx : FC 00 00 01 38 10 01",
                                                     "Tx : FC 00 00 01 38 10 01"}));
}

TEST_F(PacketTraceTest, TheLogShowsOnlyWhatTheMaskingPlaces)
{
    PacketTrace trace(connector);
    const std::vector<uint8_t> fdsk = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                       0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    // Seven octets come before the 16 of the key, 23 in all. The expected line shows five and
    // masks 18, so the last two octets before the key are masked as well.
    std::vector<uint8_t> command = {0xF8, 0x00, 0x11, 0x01, 0xC9, 0x00, 0x02};
    command.insert(command.end(), fdsk.begin(), fdsk.end());
    // The key write as a reader takes it when it reads the connection header one octet too
    // early: the message starts at the additional-information length.
    const std::vector<uint8_t> shifted(KeyWrite.begin() + 1, KeyWrite.end());
    std::vector<uint8_t> confirmation = KeyWrite;
    confirmation[0] = 0x2E;
    confirmation[1] = 0x02; // additional information that does not add up
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string expected;
    };
    // The octets shown and hidden must add up to the packet's size: the shifted key write hides 16
    // - 1 = 15, and the confirmation shows 2 and hides 14 of its 16.
    const std::vector<Case> cases = {
        {"bytes of no kind the masking knows", {0x01, 0xAB, 0xFF}, "Rx : (3 octets hidden)"},
        {"a cEMI message parsed one octet off", shifted, "Rx : (15 octets hidden)"},
        {"a confirmation whose lengths do not add up", confirmation, "Rx : 2E 02 (14 octets hidden)"},
        {"an FDSK command of local device management", command,
         "Rx : F8 00 11 01 C9 ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** **"},
    };
    for (const auto& c : cases)
    {
        connector.routeRx(tarvo::test::makePacket(c.bytes));
        // Stops the test if nothing was logged, because calling back() on an empty vector is
        // undefined behaviour.
        ASSERT_FALSE(log.texts().empty()) << c.name;
        EXPECT_EQ(log.texts().back(), c.expected) << c.name;
    }
}

TEST_F(PacketTraceTest, TheLogMasksKeysButDecodersGetTheBytesUnchanged)
{
    PacketTrace trace(connector);
    connector.routeTx(tarvo::test::makePacket(KeyWrite));
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0], "Tx : 11 00 BC E0 00 00 11 05 06 43 D3 01 ** ** ** **");

    std::vector<Decoded> decoded;
    // From here on packets go to the decoder and no longer to the log, which is why the log still
    // has one line after the second key write.
    trace.addDecoder([&](const unsigned char* data, unsigned long size, int direction) {
        decoded.push_back({std::vector<uint8_t>(data, data + size), direction});
    });
    connector.routeTx(tarvo::test::makePacket(KeyWrite));
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].bytes, KeyWrite);
    EXPECT_EQ(decoded[0].direction, 1);
    EXPECT_EQ(log.texts().size(), 1u);

    // Without decoders the trace goes back to logging, so the next packet shows up as hex again.
    trace.clearDecoders();
    connector.routeRx(tarvo::test::makePacket({0xF1}));
    EXPECT_EQ(log.texts().back(), "Rx : F1");
}

// A packet hidden in dumps (a frame a TCP reader cut out of step, a telegram taken out of one)
// is logged as its count of hidden octets whatever it holds, even a telegram the masking would
// place whole; its decoders get its bytes.
TEST_F(PacketTraceTest, APacketHiddenInDumpsIsLoggedHiddenWholeButDecodedAsItIs)
{
    PacketTrace trace(connector);
    const std::vector<uint8_t> propertyRead = {0xFC, 0x00, 0x00, 0x01, 0x38, 0x10, 0x01};
    // A frame whose octets a key formed: a connection-state response the masking places whole.
    const std::vector<uint8_t> datagram = {0x06, 0x10, 0x02, 0x08, 0x00, 0x08, 0xD6, 0xD7};
    // The three sizes give 7, 16 and 8 hidden octets. The key write would otherwise show its first
    // twelve octets, so the flag must win over the masking.
    for (const auto& bytes : {propertyRead, KeyWrite, datagram})
    {
        auto packet = tarvo::test::makePacket(bytes);
        packet->setHiddenInDumps(true);
        connector.routeRx(packet);
        ASSERT_FALSE(log.texts().empty());
        EXPECT_EQ(log.texts().back(), "Rx : (" + std::to_string(bytes.size()) + " octets hidden)");
    }
    // The same bytes as a KnxPacket, to show that the flag also counts for this packet type and
    // for the sending direction.
    auto telegram = std::make_shared<tarvo::access::KnxPacket>(propertyRead);
    telegram->setHiddenInDumps(true);
    connector.routeTx(telegram);
    EXPECT_EQ(log.texts().back(), "Tx : (7 octets hidden)");

    std::vector<Decoded> decoded;
    trace.setDecoder([&](const unsigned char* data, unsigned long size, int direction) {
        decoded.push_back({std::vector<uint8_t>(data, data + size), direction});
    });
    // The telegram still carries the flag. It governs the log alone, so the decoder must receive
    // the seven octets unaltered.
    connector.routeRx(telegram);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].bytes, propertyRead);
}

TEST_F(PacketTraceTest, TheLogHidesTheClientKeyOfAVexoFrameInAKnxPacket)
{
    // SetServerItem.req with status flags (53), the client key (54) and the receive counter (55).
    const std::vector<uint8_t> setServerItems = {0xF0, 0x02, 0x00, 0x35, 0x00, 0x03, 0x00, 0x35, 0x01, 0x07, 0x00,
                                                 0x36, 0x04, 0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x37, 0x01, 0x11};
    PacketTrace trace(connector);
    connector.routeTx(std::make_shared<tarvo::access::KnxPacket>(setServerItems));
    ASSERT_EQ(log.texts().size(), 1u);
    // Four octets are masked, as many as the length octet 04 before them says. The item after the
    // key stays readable, so the masking must step through the items and not just cut off the
    // tail.
    EXPECT_EQ(log.texts()[0], "Tx : F0 02 00 35 00 03 00 35 01 07 00 36 04 ** ** ** ** 00 37 01 11");
}

TEST_F(PacketTraceTest, AFailingDecoderIsReportedAndTheNextStillRuns)
{
    PacketTrace trace(connector);
    int second = 0;
    // Added first so that it throws before the second decoder has had its turn. The trace must
    // catch the exception for each decoder separately, or the second would be skipped and routeRx
    // would throw.
    trace.addDecoder([](const unsigned char*, unsigned long, int) { throw Poco::DataFormatException("odd"); });
    trace.addDecoder([&](const unsigned char*, unsigned long size, int) { second += static_cast<int>(size); });
    connector.routeRx(tarvo::test::makePacket({1, 2, 3}));
    EXPECT_EQ(second, 3);
    // The error is the one line logged: a decoder that fails still counts as a decoder, so the
    // packet's hex is not logged in its place.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"PacketTrace Decoder error Bad data format: odd"}));
}

TEST_F(PacketTraceTest, TagPacketsLogTheirTextAndReachNoDecoder)
{
    PacketTrace trace(connector);
    int calls = 0;
    trace.addDecoder([&](const unsigned char*, unsigned long, int) { ++calls; });
    connector.routeRx(std::make_shared<connector::TagPacket>("start of test", 3));
    // A plain packet without bytes does not reach the decoder either; the trace reports it with a
    // line of its own.
    connector.routeRx(std::make_shared<connector::Packet>());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{"start of test", "PacketTrace Decoder, received empty packet"}));
}

TEST_F(PacketTraceTest, TagPacketsAreNotLoggedBelowInformation)
{
    // Raises the threshold above information, the level at which tag texts are logged, so the text
    // must not get through.
    Poco::Logger::get("tarvo.connector.PacketTrace").setLevel(Poco::Message::PRIO_WARNING);
    PacketTrace trace(connector);
    connector.routeRx(std::make_shared<connector::TagPacket>("quiet", 1));
    EXPECT_TRUE(log.texts().empty());
}

TEST_F(PacketTraceTest, ConnectingAgainTracesOnlyTheLastConnector)
{
    SyncConnector other;
    PacketTrace trace(connector);
    // The constructor has already connected the trace here. If the repeated connect or the move to
    // the other connector left an old connection behind, F0 would be logged too.
    trace.connect(connector);
    trace.connect(other);
    connector.routeRx(tarvo::test::makePacket({0xF0}));
    other.routeRx(tarvo::test::makePacket({0xF1}));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Rx : F1"}));
    trace.disconnect();
    // Routed after the disconnect, so the count stays at the one line from before.
    other.routeRx(tarvo::test::makePacket({3}));
    EXPECT_EQ(log.texts().size(), 1u);
}

TEST_F(PacketTraceTest, ADecoderMayChangeTheDecoderListOfItsOwnTrace)
{
    PacketTrace trace(connector);
    int later = 0;
    // The lambda clears the list that holds it and then goes on using its captures, so the trace
    // has to keep a running decoder alive until it returns.
    trace.addDecoder([&](const unsigned char*, unsigned long, int) {
        trace.clearDecoders();
        trace.addDecoder([&](const unsigned char*, unsigned long, int) { ++later; });
    });
    connector.routeRx(tarvo::test::makePacket({1}));
    // A decoder added during a packet is not called for that packet; it gets the next one, where
    // the count goes to 1.
    EXPECT_EQ(later, 0);
    connector.routeRx(tarvo::test::makePacket({2}));
    EXPECT_EQ(later, 1);
}

TEST_F(PacketTraceTest, SettingADecoderReplacesAllAndAnEmptyOneLeavesNone)
{
    PacketTrace trace(connector);
    std::vector<std::string> calls;
    trace.addDecoder([&](const unsigned char*, unsigned long, int) { calls.push_back("first"); });
    trace.addDecoder([&](const unsigned char*, unsigned long, int) { calls.push_back("second"); });
    trace.setDecoder([&](const unsigned char*, unsigned long, int) { calls.push_back("set"); });
    connector.routeRx(tarvo::test::makePacket({1}));
    EXPECT_EQ(calls, std::vector<std::string>{"set"});

    // An empty function removes the decoder and is not stored as something to call. The next
    // packet is therefore logged, and the recorded calls stay at one.
    trace.setDecoder({});
    connector.routeRx(tarvo::test::makePacket({0xF1}));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Rx : F1"}) << "without decoders the trace logs";
}

TEST_F(PacketTraceTest, ReplacingTheDecodersWaitsForOneRunningElsewhereUnlessMadeInsideACall)
{
    // Made inside a call through a gate (a host's callback), the replacement must not wait: the
    // decoder running elsewhere may be waiting for that very call.
    for (const bool insideACall : {false, true})
    {
        SCOPED_TRACE(insideACall ? "inside a call" : "outside");
        PacketTrace trace(connector);
        // Fulfilled from inside the decoder, so the replacer starts when the decoder is known to
        // be running.
        std::promise<void> entered;
        std::promise<void> release;
        std::atomic<int> calls{0};
        std::atomic<bool> running{false};
        // The future is shared because std::function needs a copyable callable, and a plain
        // std::future cannot be copied.
        trace.setDecoder([&, released = release.get_future().share()](const unsigned char*, unsigned long, int) {
            if (++calls != 1)
                return;
            running = true;
            entered.set_value();
            // The limit of 5 s keeps a wrong wait in the trace from hanging the test: the decoder
            // returns in the end and the checks fail instead.
            released.wait_for(std::chrono::seconds(5));
            running = false;
        });
        std::thread emitter([&] { connector.routeRx(tarvo::test::makePacket({1})); });
        entered.get_future().wait();

        std::atomic<bool> replaced{false};
        std::atomic<bool> runningWhenReplaced{false};
        std::thread replacer([&] {
            const auto replace = [&] {
                // The flag is read straight after the replacement returns, so it tells whether the
                // decoder was still running at that moment.
                trace.setDecoder({});
                runningWhenReplaced = running.load();
                replaced = true;
            };
            // This gate has no tie to the trace. Running inside a call through any gate is enough
            // to make the replacement return without waiting.
            connector::SlotGate other;
            if (insideACall)
                other.call(replace);
            else
                replace();
        });
        if (insideACall)
        {
            // The decoder has not been released yet, so the replacement can finish this soon only
            // by not waiting for it.
            EXPECT_TRUE(tarvo::test::eventually([&] { return replaced.load(); }));
        }
        else
        {
            // Gives a replacement that fails to wait the time to return and be noticed.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(replaced.load()) << "returned while the decoder still ran";
        }
        // Must come before the joins: the emitter is held in the decoder, and in the outside case
        // the replacer waits for that decoder.
        release.set_value();
        emitter.join();
        replacer.join();
        EXPECT_EQ(runningWhenReplaced.load(), insideACall);
        // Not called again either way.
        connector.routeRx(tarvo::test::makePacket({2}));
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST_F(PacketTraceTest, TracesPacketsOfAnAsynchronousConnectorOnItsWorker)
{
    Connector async;
    std::atomic<int> calls{0};
    {
        PacketTrace trace(async);
        trace.addDecoder([&](const unsigned char*, unsigned long, int) { ++calls; });
        async.enableSignals(true);
        for (int i = 0; i < 5; ++i)
            async.routeRx(tarvo::test::makePacket({uint8_t(i)}));
        // Packets may still be queued for the worker at this point. The count of 5 holds only if
        // they are delivered and not dropped before the trace goes out of scope.
        async.disableSignals();
    }
    EXPECT_EQ(calls, 5);
}

TEST_F(PacketTraceTest, EventTraceLogsOrDecodesTheLow32BitsAsSigned)
{
    std::vector<int> codes;
    {
        // The inner scope disconnects this trace before the second one is connected; otherwise the
        // later events would be logged as well as decoded.
        EventTrace trace(connector);
        connector.routeEvent(2);
        // 4294967295 is 0xFFFFFFFF, which read as a signed 32-bit number is -1.
        connector.routeEvent(4294967295ul);
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"Event 2", "Event -1"}));
    }
    EventTrace trace;
    trace.addDecoder([&](int code) { codes.push_back(code); });
    // Throws after the first decoder has recorded the code, and its exception must end up in the
    // log and not in routeEvent's caller.
    trace.addDecoder([](int) { throw Poco::IOException("decoder"); });
    trace.connect(connector);
    connector.routeEvent(4294967295ul);
    EXPECT_EQ(codes, std::vector<int>{-1});
    EXPECT_EQ(log.texts().back(), "EventTrace Decoder error I/O error: decoder");
    trace.disconnect();
    connector.routeEvent(5);
    EXPECT_EQ(codes.size(), 1u);
}
