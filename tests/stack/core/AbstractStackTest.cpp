/*
 * Exercises the packet stack, an ordered chain of layers with the port at the bottom and the
 * application on top. A sent packet passes from the layer added last down to the first and on to
 * the port; a received one climbs the other way and ends in the receive queue and the receive
 * signal. Journal layers write down this path, and a recording port keeps what would have gone
 * out. Further tests cover the handling of layers by id, failures in either direction, the values
 * KnxStack reads from port properties, and replacing a layer while another thread sends.
 */
#include "stack/core/AbstractStack.h"
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/StackException.h"

#include "access/core/KnxPacket.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/TelegramBytes.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <typeinfo>

using namespace tarvo::stack;
using tarvo::connector::Packet;
using tarvo::test::RecordingPort;

namespace {

std::shared_ptr<Packet> packet(const char* bytes = "29 00")
{
    // Each call creates a new object. Where a test compares the shared pointers, it shows that the
    // very same packet came through and not just an equal one.
    return std::make_shared<tarvo::access::KnxPacket>(tarvo::test::hex(bytes));
}

// Notes every packet that passes, in either direction, in a shared journal.
class JournalLayer : public AbstractLayer
{
public:
    // The layer owns neither the journal nor the flag. Both must outlive it, as the destructor
    // still writes to the flag.
    JournalLayer(unsigned int id, AbstractStack& stack, std::vector<std::string>& journal, bool* destroyed = nullptr)
        : AbstractLayer(id, stack), journal_(journal), destroyed_(destroyed)
    {
    }
    ~JournalLayer() override
    {
        if (destroyed_)
            *destroyed_ = true;
    }
    void onDownFrame(std::shared_ptr<Packet> p) override
    {
        journal_.push_back("down " + std::to_string(getLayerId()));
        // The base class hands the packet to the next layer; without this call the chain would end
        // here.
        AbstractLayer::onDownFrame(std::move(p));
    }
    void onUpFrame(std::shared_ptr<Packet> p) override
    {
        journal_.push_back("up " + std::to_string(getLayerId()));
        // The entry in the journal is already made at this point. Throwing before the base class
        // call keeps the packet from climbing further, so it never reaches the receive queue.
        if (failUp)
            throw Poco::DataFormatException("bad frame");
        AbstractLayer::onUpFrame(std::move(p));
    }
    bool failUp = false;

private:
    std::vector<std::string>& journal_;
    bool* destroyed_;
};

class StackLog : public ::testing::Test
{
protected:

    // Must stay the first member: members are initialised in the order of their declaration, and
    // the two below refer into this one.
    tarvo::test::LogCapture log{{"tarvo.stack.AbstractStack"}};
    Poco::Logger& logger = log.logger();
    tarvo::test::CapturingChannel* channel = &log.channel();
};

// Catches only StackException. Another type of exception leaves the helper and fails the test, and
// a call that does not throw is recorded as a failure without ending the test.
template <typename F>
void expectStackError(F&& f, const std::string& message)
{
    try
    {
        f();
        ADD_FAILURE() << "expected " << message;
    }
    catch (const StackException& e)
    {
        EXPECT_EQ(e.message(), message);
        EXPECT_EQ(e.code(), 0x102000);
        EXPECT_STREQ(e.name(), "tarvoStack exception");
    }
}

} // namespace

TEST(AbstractStackTest, WithoutLayersTheChainRelays)
{
    RecordingPort port;
    auto& stack = *port.getStack();
    // Switched on before the first packet, so that the one received below is kept for waitReceive.
    stack.enableRxQueue(true);
    EXPECT_TRUE(stack.areSignalsEnabled());

    auto down = packet();
    stack.send(down);
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent()[0], down);

    // The handler may run later and on another thread, hence the atomic counter and the polling at
    // the end of the test.
    std::atomic<int> received{0};
    // Declared after the counter it refers to, so it is destroyed first and disconnects the
    // handler while the counter still exists.
    boost::signals2::scoped_connection c =
        stack.getPacketSignalRx().connect([&](std::shared_ptr<Packet>) { ++received; });
    auto up = packet();
    stack.onReceived(up);
    EXPECT_EQ(stack.waitReceive(100), up);
    EXPECT_TRUE(tarvo::test::eventually([&] { return received.load() == 1; }));
}

TEST(AbstractStackTest, PacketsRunThroughTheLayersInOrder)
{
    RecordingPort port;
    auto& stack = *port.getStack();
    stack.enableRxQueue(true);
    std::vector<std::string> journal;
    // The ids are deliberately not in numerical order: the place in the chain follows the order of
    // adding, not the id.
    for (unsigned id : {5u, 2u, 9u})
        stack.addLayer(std::make_unique<JournalLayer>(id, stack, journal));

    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{5, 2, 9}));
    // 0 stands for no neighbour. Layer 5 was added first and has only the port below it, layer 9
    // was added last and has no layer above.
    EXPECT_EQ(stack.getLowerLayerId(5), 0u);
    EXPECT_EQ(stack.getUpperLayerId(5), 2u);
    EXPECT_EQ(stack.getLowerLayerId(9), 2u);
    EXPECT_EQ(stack.getUpperLayerId(9), 0u);

    stack.send(packet());
    EXPECT_EQ(port.sent().size(), 1u);
    stack.onReceived(packet());
    EXPECT_EQ(stack.rxQueueSize(), 1u);
    EXPECT_EQ(journal, (std::vector<std::string>{"down 9", "down 2", "down 5", "up 5", "up 2", "up 9"}));

    // The replacement takes the old layer's place and id; its own id is not consulted.
    journal.clear();
    bool oldGone = false;
    // Removing and adding again moves layer 2 to the top, which changes the order to 5, 9, 2. A
    // replacement, as used below, keeps the place.
    stack.removeLayer(2);
    stack.addLayer(std::make_unique<JournalLayer>(2, stack, journal, &oldGone));
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{5, 9, 2}));
    stack.replaceLayer(5, std::make_unique<JournalLayer>(77, stack, journal));
    // The stack finds the layer under 5, the id it was put in for, although the layer itself
    // reports 77.
    EXPECT_EQ(stack.getLayer(5).getLayerId(), 77u);
    stack.replaceLayer(5, std::make_unique<JournalLayer>(5, stack, journal));
    stack.replaceLayer(2, std::make_unique<JournalLayer>(2, stack, journal));
    // The replaced layer is destroyed during the replacement and not only together with the stack.
    EXPECT_TRUE(oldGone);
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{5, 9, 2}));
    stack.send(packet());
    EXPECT_EQ(journal, (std::vector<std::string>{"down 2", "down 9", "down 5"}));
}

TEST(AbstractStackTest, LayerBookkeeping)
{
    RecordingPort port;
    KnxStack stack(port);
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{1}));
    // typeid of a reference taken first, so that no call is in typeid's operand.
    const AbstractLayer& transport = stack.getLayer(1);
    EXPECT_EQ(typeid(transport), typeid(KnxTransportLayer));
    EXPECT_EQ(stack.getUpperLayerId(1), 0u);
    EXPECT_EQ(stack.getLowerLayerId(1), 0u);

    std::vector<std::string> journal;
    bool offeredGone = false;
    AbstractLayer* before = &stack.getLayer(1);
    // The stack takes ownership with the call, so a layer refused for its duplicate id is
    // destroyed, and the one already present stays in place.
    expectStackError([&] { stack.addLayer(std::make_unique<JournalLayer>(1, stack, journal, &offeredGone)); },
                     "A layer with the same id already exist");
    EXPECT_TRUE(offeredGone);
    EXPECT_EQ(&stack.getLayer(1), before);
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{1}));

    expectStackError([&] { stack.getLayer(7); }, "No layer with the id exist");
    expectStackError([&] { stack.getUpperLayerId(7); }, "No layer with the id exist");
    expectStackError([&] { stack.getLowerLayerId(7); }, "No layer with the id exist");

    bool unusedGone = false;
    // For an unknown id the queries above throw, but removing and replacing do nothing. The layer
    // offered as a replacement is still destroyed, because its ownership was passed on.
    stack.removeLayer(7);
    stack.replaceLayer(7, std::make_unique<JournalLayer>(7, stack, journal, &unusedGone));
    EXPECT_TRUE(unusedGone);
    EXPECT_EQ(&stack.getLayer(1), before);
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{1}));

    stack.removeLayer(1);
    EXPECT_TRUE(stack.getLayersOrder().empty());
}

TEST_F(StackLog, AFailedSendIsLoggedAndReachesTheSender)
{
    RecordingPort port;
    KnxStack stack(port);
    port.failSend = true;
    try
    {
        stack.send(packet());
        ADD_FAILURE() << "a failed send must not look sent";
    }
    catch (const Poco::IOException& e)
    {
        EXPECT_EQ(e.message(), "wire cut");
    }
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 1u);
    // The log holds the name of the exception and its message, whereas the caller gets the
    // original exception, whose message is just "wire cut".
    EXPECT_EQ(messages[0].getText(), "Error on send: I/O error: wire cut");
    EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_WARNING);
    EXPECT_TRUE(port.sent().empty());
}

TEST_F(StackLog, AFailedReceiveIsLoggedAndDropped)
{
    RecordingPort port;
    auto& stack = *port.getStack();
    stack.enableRxQueue(true);
    std::vector<std::string> journal;
    auto layer = std::make_unique<JournalLayer>(3, stack, journal);
    // Set before the move below, after which this pointer is empty.
    layer->failUp = true;
    stack.addLayer(std::move(layer));

    // A failed send reaches its caller, but a failed receive ends in the stack: it is logged, the
    // packet is dropped and the port sees no exception.
    EXPECT_NO_THROW(port.routeRx(packet()));
    EXPECT_EQ(stack.rxQueueSize(), 0u);
    const auto texts = channel->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Error on receive: Bad data format: bad frame");
}

TEST(KnxStackTest, AddressesKeyringAndOffsets)
{
    RecordingPort port;
    KnxStack stack(port);
    EXPECT_EQ(stack.getApduOffset(0x1101, true), 0u);
    EXPECT_EQ(stack.getApduOffset(0, false), 0u);
    // A missing address property reads as 0 and is not an error, in contrast to the keyring id
    // further down.
    EXPECT_EQ(stack.getDeviceIndividualAddress(), 0u);

    port.setProperty("knx.individual_address", 0x1105u);
    EXPECT_EQ(stack.getDeviceIndividualAddress(), 0x1105);
    EXPECT_EQ(stack.getTunnelIndividualAddress(), 0x1105);

    port.setProperty("port.type", std::string("knx.ip.tunneling"));
    // With the tunneling port type the tunnel address comes from its own property. As that is not
    // set yet the result is 0, and the device address 0x1105 is not used in its place.
    EXPECT_EQ(stack.getTunnelIndividualAddress(), 0);
    port.setProperty("knx.ip.tunnel_individual_address", 0x11FAu);
    EXPECT_EQ(stack.getTunnelIndividualAddress(), 0x11FA);

    EXPECT_THROW(stack.getKeyringId(), Poco::NotFoundException);
    // The property now exists but holds an empty value, which cannot be converted to a string.
    // This is a different failure from the missing property before it.
    port.setProperty("knx.keyring_id", Poco::Dynamic::Var());
    EXPECT_THROW(stack.getKeyringId(), Poco::Exception);
    port.setProperty("knx.keyring_id", std::string("project-1"));
    EXPECT_EQ(stack.getKeyringId(), "project-1");

    auto& layer = dynamic_cast<KnxLayer&>(stack.getLayer(1));
    // The layer keeps a reference to its stack and passes on the values of that stack, so the
    // results below match those above.
    EXPECT_EQ(&layer.getKnxStack(), &stack);
    EXPECT_EQ(layer.getKeyringId(), "project-1");
    EXPECT_EQ(layer.getTunnelIndividualAddress(), 0x11FA);
    EXPECT_EQ(layer.getDeviceIndividualAddress(), 0x1105);
}

TEST(KnxStackTest, ThePassThroughLayerIsTransparent)
{
    RecordingPort port;
    auto stack = std::make_shared<KnxStack>(port);
    stack->enableRxQueue(true);
    auto down = packet("11 00 BC E0 00 00 09 01 01 00 81");
    stack->send(down);
    ASSERT_EQ(port.sent().size(), 1u);
    EXPECT_EQ(port.sent()[0], down);
    auto up = packet("29 00 BC E0 11 01 09 01 01 00 81");
    stack->onReceived(up);
    EXPECT_EQ(stack->waitReceive(100), up);
}

TEST(KnxStackTest, ReplacingTheLayerWhilePacketsPass)
{
    RecordingPort port;
    KnxStack stack(port);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        // The bench packets have no meaning of their own here; only their number counts.
        for (int i = 0; i < 300; ++i)
            stack.send(packet());
        done = true;
    });
    // Swaps the layer for as long as the sender runs. The upper bound ends the loop even if the
    // sender is slow, and the join then waits for the rest.
    for (int i = 0; i < 100000 && !done; ++i)
        stack.replaceLayer(1, std::make_unique<KnxTransportLayer>(1, stack));
    // The sender uses the stack and the port by reference, so it must have ended before the
    // results are read and before both are destroyed.
    sender.join();
    // Each of the 300 packets must reach the port once, whichever layer was in place when it
    // passed.
    EXPECT_EQ(port.sent().size(), 300u);
    EXPECT_EQ(stack.getLayersOrder(), (std::vector<unsigned>{1}));
}
