/*
 * Drives a KnxStack from both ends, with requests through send() and port telegrams through
 * onReceived(), and checks what reaches the receive queue and what reaches the port. The local
 * layer answers a link-layer request with a confirmation (0x11 becomes 0x2E) and remembers the
 * peer of a connect or of individual data. It then sends that data on with the addresses zeroed,
 * and puts the peer back as the source of later indications. The tests on a recording port check
 * results at once, while the one on a simulated bus has to wait for them.
 */
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"

#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace tarvo;
using connector::Packet;
using stack::KnxStack;
using test::hex;
using test::hexText;
using test::RecordingPort;

namespace {

/// A KNX chain over a recording port with the local transport layer switched in.
struct Chain
{
    Chain()
    {
        // up() reads the receive queue, so it is enabled before the first packet.
        stack.enableRxQueue(true);
        stack.useLocalTransportLayer(true);
    }

    /// What the chain's users got since the last call, as text.
    std::vector<std::string> up()
    {
        std::vector<std::string> out;
        // The size is checked first, so waitReceive(0) has a packet to hand over and its result
        // can be dereferenced.
        while (stack.rxQueueSize() > 0)
            out.push_back(hexText(stack.waitReceive(0)->getBuffer()));
        return out;
    }
    /// What went to the port since the last call, as text.
    std::vector<std::string> down()
    {
        const auto sent = port.sent();
        std::vector<std::string> out;
        // The port's record keeps growing, so seen marks where the last call stopped: with seen at
        // 1 and two packets recorded, only index 1 is reported.
        for (std::size_t i = seen; i < sent.size(); ++i)
            out.push_back(hexText(sent[i]->getBuffer()));
        seen = sent.size();
        return out;
    }

    // Declared before the stack, which is built on a reference to it and so must be constructed
    // later and destroyed earlier.
    RecordingPort port;
    KnxStack stack{port};
    std::size_t seen = 0;
};

std::shared_ptr<Packet> telegram(const std::string& bytes)
{
    return std::make_shared<access::KnxPacket>(hex(bytes));
}

using Texts = std::vector<std::string>;

/// One packet into the chain (down from its users, or up from the port) and what leaves it.
struct Step
{
    // True feeds the telegram in through send(), false through onReceived().
    bool fromAbove;
    const char* in;
    Texts up;
    Texts down;
};

struct Scenario
{
    const char* name;
    // The steps run in order on one chain, so a peer set by one step still holds for the next.
    std::vector<Step> steps;
};

// Requests from the users (L_Data.req) and the interface's indications (0x89, 0x94); the
// peer is 1.1.5 (0x1105) or 1.1.7 (0x1107).
const Scenario kScenarios[] = {
    {"group data is confirmed here and goes down unchanged",
     {{true,
       "11 00 BC E0 11 01 09 01 01 00 81",
       {"2E 00 BC E0 11 01 09 01 01 00 81"},
       {"11 00 BC E0 11 01 09 01 01 00 81"}},
      // The interface's own confirmation passes as well: the users see two.
      {false, "2E 00 BC E0 11 01 09 01 01 00 81", {"2E 00 BC E0 11 01 09 01 01 00 81"}, {}}}},
    {"connect keeps the peer, connected data goes down without addresses",
     {{true, "11 00 B0 60 00 00 11 05 00 80", {"2E 00 B0 60 00 00 11 05 00 80"}, {}},
      {false, "89 00 BC 60 00 00 00 00 03 07 40 00 25", {"29 00 BC 60 11 05 00 00 03 47 40 00 25"}, {}},
      {true,
       "11 00 B0 60 00 00 11 05 01 47 00",
       {"2E 00 B0 60 00 00 11 05 01 47 00"},
       {"41 00 00 00 00 00 00 00 01 03 00"}},
      // An acknowledgement is not the interface's business but goes down as it is.
      {true, "11 00 B0 60 00 00 11 05 00 C2", {"2E 00 B0 60 00 00 11 05 00 C2"}, {"11 00 B0 60 00 00 11 05 00 C2"}},
      {true, "11 00 B0 60 00 00 11 05 00 81", {"2E 00 B0 60 00 00 11 05 00 81"}, {}},
      // After the disconnect the indication has no peer.
      {false, "89 00 BC 60 00 00 00 00 01 03 00", {"29 00 BC 60 00 00 00 00 01 43 00"}, {}}}},
    {"individual data sets the peer for individual indications",
     {{true,
       "11 00 B0 60 00 00 11 07 01 03 00",
       {"2E 00 B0 60 00 00 11 07 01 03 00"},
       {"4A 00 00 00 00 00 00 00 01 03 00"}},
      {false, "94 00 BC 60 00 00 00 00 03 43 40 00 25", {"29 00 BC 60 11 07 00 00 03 03 40 00 25"}, {}}}},
    {"an indication before any connect comes from address 0",
     {{false, "89 00 BC 60 00 00 00 00 01 03 00", {"29 00 BC 60 00 00 00 00 01 43 00"}, {}}}},
    {"local management and other telegrams pass unconfirmed and untranslated",
     {{true, "FC 00 00 01 53 10 01", {}, {"FC 00 00 01 53 10 01"}},
      {false, "FB 00 00 01 53 10 01 07 B0", {"FB 00 00 01 53 10 01 07 B0"}, {}},
      {false, "29 00 BC 60 11 05 11 01 01 03 00", {"29 00 BC 60 11 05 11 01 01 03 00"}, {}}}},
};

} // namespace

// In the connected case TPCI 47 goes down as 03 under code 41, since the numbered bit 0x40 and
// sequence number 1 are cleared; a plain 03 has no such bit and goes down under 4A. Upwards the
// bit is set for 89 (07 becomes 47) and cleared for 94 (43 becomes 03).
TEST(LocalTransportLayerTest, TranslatesBetweenLinkLayerAndLocalTransportLayerServices)
{
    for (const Scenario& scenario : kScenarios)
    {
        SCOPED_TRACE(scenario.name);
        // Each scenario needs its own chain, or a peer remembered in one would show up in the
        // next.
        Chain chain;
        for (const Step& step : scenario.steps)
        {
            SCOPED_TRACE(step.in);
            if (step.fromAbove)
                chain.stack.send(telegram(step.in));
            else
                chain.stack.onReceived(telegram(step.in));
            // Both lists must match in full, so an empty one requires that nothing leaves on that
            // side. Each call also uses up what it reports, which gives the next step a clean
            // start.
            EXPECT_EQ(step.up, chain.up());
            EXPECT_EQ(step.down, chain.down());
        }
    }
}

// Shared pointers compare by address, so an equal copy of the telegram would fail here.
TEST(LocalTransportLayerTest, UntranslatedPacketsGoOnAsTheSameObject)
{
    Chain chain;
    auto group = telegram("11 00 BC E0 11 01 09 01 01 00 81");
    chain.stack.send(group);
    ASSERT_EQ(1u, chain.port.sent().size());
    EXPECT_EQ(group, chain.port.sent()[0]);
    // This also empties the queue, so that the size of 1 checked below counts only the raw packet.
    EXPECT_EQ(Texts{"2E 00 BC E0 11 01 09 01 01 00 81"}, chain.up());

    // Packets of another protocol pass both ways without a confirmation.
    auto raw = std::make_shared<access::TransportPacket>(hex("11 00 BC E0"));
    // The octets start with 0x11 like the requests above, so the message code alone must not draw
    // a confirmation.
    raw->setProtocol("usb");
    chain.stack.send(raw);
    EXPECT_EQ(raw, chain.port.sent().back());
    chain.stack.onReceived(raw);
    ASSERT_EQ(1u, chain.stack.rxQueueSize()) << "no confirmation";
    EXPECT_EQ(raw, chain.stack.waitReceive(0));
}

// A failed send throws to its caller and is logged as well, while a failed receive is only logged
// and onReceived returns normally.
TEST(LocalTransportLayerTest, UnreadableTelegramsFailBeforeAnythingMoves)
{
    test::LogCapture log{{"tarvo.stack.AbstractStack"}};
    Chain chain;
    EXPECT_THROW(chain.stack.send(telegram("")), Poco::Exception);
    EXPECT_THROW(chain.stack.send(telegram("11 00 BC")), Poco::Exception);
    EXPECT_TRUE(chain.down().empty());
    EXPECT_TRUE(chain.up().empty());
    EXPECT_EQ(2u, log.count("Error on send: "));

    // An empty packet passes up; a short indication is dropped with a warning.
    chain.stack.onReceived(telegram(""));
    EXPECT_EQ(Texts{""}, chain.up());
    chain.stack.onReceived(telegram("89 00 BC"));
    EXPECT_TRUE(chain.up().empty());
    EXPECT_EQ(1u, log.count("Error on receive: "));
}

TEST(LocalTransportLayerTest, SwitchingBuildsAFreshLayerEachTime)
{
    RecordingPort port;
    KnxStack stack(port);
    stack.enableRxQueue(true);
    stack.useLocalTransportLayer(true);
    EXPECT_EQ((std::vector<unsigned>{1}), stack.getLayersOrder());
    // typeid of a reference taken first, so that no call is in typeid's operand.
    const stack::AbstractLayer& local = stack.getLayer(1);
    EXPECT_EQ(typeid(stack::LocalTransportLayer), typeid(local));

    stack.send(telegram("11 00 B0 60 00 00 11 05 00 80")); // connect to 1.1.5
    // Kept only to compare addresses; it is not dereferenced after the switch.
    const stack::AbstractLayer* first = &stack.getLayer(1);
    stack.useLocalTransportLayer(true);
    EXPECT_NE(first, &stack.getLayer(1));
    // Had the peer 1.1.5 survived the switch, the source would come up as 11 05 instead of 00 00.
    stack.onReceived(telegram("89 00 BC 60 00 00 00 00 01 03 00"));
    ASSERT_EQ(2u, stack.rxQueueSize());
    stack.waitReceive(0); // the connect's confirmation
    EXPECT_EQ("29 00 BC 60 00 00 00 00 01 43 00", hexText(stack.waitReceive(0)->getBuffer()))
        << "the new layer has no peer";

    // The pass-through layer takes the same position 1, and a connect, which the local layer keeps
    // back, now reaches the port.
    stack.useLocalTransportLayer(false);
    const stack::AbstractLayer& passThrough = stack.getLayer(1);
    EXPECT_EQ(typeid(stack::KnxTransportLayer), typeid(passThrough));
    EXPECT_EQ((std::vector<unsigned>{1}), stack.getLayersOrder());
    auto request = telegram("11 00 B0 60 00 00 11 05 00 80");
    stack.send(request);
    EXPECT_EQ(request, port.sent().back()) << "the pass-through layer keeps connects for the kernel";
}

TEST(LocalTransportLayerTest, APortsChainRoutesThroughTheLocalTransportLayer)
{
    test::SimulatedBusPort port;
    port.open();
    const auto chain = port.getKnxStack();
    ASSERT_NE(nullptr, chain);
    chain->enableRxQueue(true);
    chain->useLocalTransportLayer(true);

    chain->send(telegram("11 00 B0 60 00 00 11 05 00 80"));
    chain->send(telegram("11 00 B0 60 00 00 11 05 01 43 00"));
    // Unlike the recording port, the bus may still be busy when send() returns, so its record is
    // read only once it is idle.
    ASSERT_TRUE(port.bus.waitIdle(1));
    const auto sent = port.bus.sent();
    ASSERT_EQ(1u, sent.size()) << "the connect stays in the chain";
    EXPECT_EQ("41 00 00 00 00 00 00 00 01 03 00", hexText(sent[0]));

    port.bus.inject(hex("89 00 BC 60 00 00 00 00 03 07 40 00 25"));
    ASSERT_TRUE(port.bus.waitIdle(1));
    std::vector<std::string> up;
    // A wait may end without a packet. The list then stays shorter and the comparison below fails,
    // instead of a null pointer being dereferenced.
    for (int i = 0; i < 3; ++i)
        if (auto packet = chain->waitReceive(1000))
            up.push_back(hexText(packet->getBuffer()));
    EXPECT_EQ((Texts{"2E 00 B0 60 00 00 11 05 00 80", "2E 00 B0 60 00 00 11 05 01 43 00",
                     "29 00 BC 60 11 05 00 00 03 47 40 00 25"}),
              up);
    port.close();
}
