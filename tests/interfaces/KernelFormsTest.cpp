// The protocol kernel's forms as their callers use them: a packet's error names the layer that
// set it, layers and connection records reach their protocol stack, a connection record runs
// one cell of the state table per packet, and the record's timer callbacks take their timer.

#include "kernel/KernelTestSupport.h"
#include "kernel/TransportTelegrams.h"
#include "support/TelegramBytes.h"

#include "connector/PoolTimer.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/TransportLayer.h"
#include "kernel/tl/TransportLayerConnection.h"

#include <Poco/Event.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kernel_forms {

using tarvo::kernel::KernelErrorCodes;
using tarvo::kernel::ProtocolLayer;
using tarvo::kernel::ProtocolPacket;
using tarvo::kernel::ProtocolStack;
using tarvo::kernel::tl::TransportLayer;
using tarvo::kernel::tl::TransportLayerConnection;
using tarvo::test::expectPocoFailure;
using tarvo::test::ScriptedLayer;
using tarvo::test::transport::Bytes;
using tarvo::test::transport::confirmation;
using tarvo::test::transport::connectTpdu;
using tarvo::test::transport::dataTpdu;
using tarvo::test::transport::describe;
using tarvo::test::transport::disconnectTpdu;
using tarvo::test::transport::groupWrite;
using tarvo::test::transport::kPeer;
using tarvo::test::transport::request;

// Wraps raw telegram octets in a kernel packet and sets the direction by hand. The state table
// rows depend on it: the same connect telegram is sent down as a request with Transmit and comes
// back as a confirmation with Receive.
std::shared_ptr<ProtocolPacket> telegramPacket(const Bytes& bytes, int direction)
{
    auto packet = std::make_shared<ProtocolPacket>(tarvo::test::knxPacket(bytes));
    packet->setDirection(direction);
    return packet;
}

/// A stack whose one layer records the first packet that the event worker takes down.
struct RecordingStack
{
    // The handler is installed before start(), so the worker never runs the layer without it. The
    // lambda keeps the this pointer, so the bench has to stay where it was built.
    RecordingStack()
    {
        // Runs on the stack's event worker while the test thread waits, so the packet is stored
        // under the mutex. The inner block releases the lock before arrived is set, and a woken
        // test thread can then enter first() without blocking on it.
        layer->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& packet) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Later packets are dropped here, although they still signal the event. A test
                // that wants to see another packet needs a new bench.
                if (!seen)
                    seen = packet;
            }
            arrived.set();
        };
        stack.addLayer(layer);
        stack.start();
    }
    // Members are destroyed in reverse order, so arrived, seen and mutex go before the stack.
    // Stopping the stack first keeps the worker from calling the handler on members that are
    // already gone.
    ~RecordingStack() { stack.stop(); }

    // Hands out a shared copy taken under the lock. The result is null until a packet has arrived,
    // so callers wait on arrived first.
    std::shared_ptr<ProtocolPacket> first()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    ProtocolStack stack;
    std::shared_ptr<ScriptedLayer> layer = std::make_shared<ScriptedLayer>("Recorder");
    std::mutex mutex;
    std::shared_ptr<ProtocolPacket> seen;
    // A default Poco::Event resets itself, so one successful wait uses up the signal and a second
    // wait needs another packet.
    Poco::Event arrived;
};


// Runs the setError overloads with and without a message text, then checks code, message and owner
// through the same getters. The owner is the name the layer was built with, not its type.
TEST(KernelForms, SetErrorNamesTheLayerAsOwner)
{
    ScriptedLayer owner("Transport Layer");
    const struct
    {
        const char* what;
        std::function<void(ProtocolPacket&, const ProtocolLayer&)> set;
        unsigned int code;
        std::string message;
    } cases[] = {
        {"code, message and owner", [](ProtocolPacket& p, const ProtocolLayer& l) { p.setError(0x3100, "broken", l); },
         0x3100, "broken"},
        {"code and owner", [](ProtocolPacket& p, const ProtocolLayer& l) { p.setError(KernelErrorCodes::Ignored, l); },
         KernelErrorCodes::Ignored, ""},
        {"a later call overwrites",
         [](ProtocolPacket& p, const ProtocolLayer& l) {
             // The first call leaves the text "broken" behind and the second passes no text. The
             // expected empty message shows that the shorter overload also clears the old text, so
             // a packet cannot pair the Rejected code with the words of an earlier error.
             p.setError(0x3100, "broken", l);
             p.setError(KernelErrorCodes::Rejected, l);
         },
         KernelErrorCodes::Rejected, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProtocolPacket packet;
        c.set(packet, owner);
        EXPECT_TRUE(packet.isBad());
        EXPECT_EQ(packet.getErrorCode(), c.code);
        EXPECT_EQ(packet.getErrorMessage(), c.message);
        EXPECT_EQ(packet.getErrorOwner(), "Transport Layer");
    }
}

// Covers both ways a layer comes by its stack: through addLayer, and through setProtocolStack
// alone.
TEST(KernelForms, LayerReachesItsProtocolStack)
{
    ProtocolStack stack;
    auto layer = std::make_shared<TransportLayer>();
    stack.addLayer(layer);
    // The addresses are compared below, so an equal but separate stack would not pass.
    tarvo::kernel::ProtocolStack& reached = layer->getProtocolStack();
    EXPECT_EQ(&reached, &stack);

    // The stack's own members through the layer: a record the layer creates is one of the
    // stack's connections, until the layer removes it.
    layer->createConnection(kPeer);
    EXPECT_TRUE(layer->getProtocolStack().isConnected(kPeer));
    layer->removeConnection(kPeer);
    EXPECT_FALSE(reached.isConnected(kPeer));

    ScriptedLayer lonely("Lonely");
    lonely.setProtocolStack(&stack);
    EXPECT_EQ(&lonely.getProtocolStack(), &stack);
    // Clearing the pointer must turn the getter into an exception that names the null member,
    // since a reference cannot express a missing stack.
    lonely.setProtocolStack(nullptr);
    expectPocoFailure<Poco::NullPointerException>([&] { lonely.getProtocolStack(); }, "protocolStack_");
}

TEST(KernelForms, ConnectionRecordReachesItsProtocolStack)
{
    ProtocolStack stack;
    TransportLayerConnection record(kPeer, &stack);
    tarvo::kernel::ProtocolStack& reached = record.getProtocolStack();
    EXPECT_EQ(&reached, &stack);
    // Building a record with a stack pointer does not register it there. Compare createConnection
    // on the layer, after which isConnected(kPeer) is true.
    EXPECT_FALSE(reached.isConnected(kPeer));

    record.setProtocolStack(nullptr);
    expectPocoFailure<Poco::NullPointerException>([&] { record.getProtocolStack(); }, "protocolStack_");
}

// Calls the two callbacks directly, so the test does not depend on a timer running out. What it
// checks is the packet that reaches the stack's worker afterwards.
TEST(KernelForms, TimerCallbacksTakeTheirTimerAndQueueTheirTimerEvent)
{
    using Callback = void (TransportLayerConnection::*)(tarvo::connector::PoolTimer&);
    const struct
    {
        const char* what;
        // Storing both callbacks in this pointer type compiles only if they return void and take a
        // PoolTimer by reference.
        Callback callback;
        std::uint8_t kind;
    } cases[] = {
        {"connection timer", &TransportLayerConnection::onConnectionTimer, TransportLayerConnection::ConnectionTimeout},
        {"acknowledge timer", &TransportLayerConnection::onAcknowledgeTimer,
         TransportLayerConnection::AcknowledgeTimeout},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new bench per row is needed because the recorder keeps the first packet it sees. The
        // record is declared after it and so is destroyed before the stack it points to.
        RecordingStack bench;
        TransportLayerConnection record(kPeer, &bench.stack);
        tarvo::connector::PoolTimer timer(3000);
        (record.*c.callback)(timer);
        // Delivery happens on another thread, hence the wait of up to two seconds. ASSERT ends the
        // test here, because the checks below would otherwise dereference a null event.
        ASSERT_TRUE(bench.arrived.tryWait(2000));
        const auto event = bench.first();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->getType(), ProtocolPacket::TimerEvent);
        EXPECT_EQ(event->getConnectionNumber(), kPeer);
        EXPECT_EQ(event->getDirection(), ProtocolPacket::Transmit);
        // The event's whole payload is one octet, the timeout kind, which is what tells the two
        // timers apart.
        EXPECT_EQ(event->getBuffer(), (std::vector<std::uint8_t>{c.kind}));
    }
}

// Puts a record into a given state, feeds it one telegram and checks the new state, the error on
// the packet, what reached the user and how the packet itself reads afterwards. For example, a
// data request numbered 5 in OpenIdle moves the record to OpenWait and leaves as "req DATA 0",
// because a new record starts its send sequence number at 0. The same kind of request in OpenWait
// is Rejected and changes no state.
TEST(KernelForms, ConnectionRunsOneCellOfTheStateTablePerPacket)
{
    using State = TransportLayerConnection::State;
    const struct
    {
        const char* what;
        int before;
        Bytes telegram;
        int direction;
        int after;
        // Zero stands for no error, and the owner is then expected to be empty too.
        unsigned int error;
        std::string toUser; // what the cell handed to the user side, empty for nothing
        std::string packetAfter;
    } cases[] = {
        {"T_Connect request while Closed", State::Closed, request(connectTpdu()), ProtocolPacket::Transmit,
         State::Connecting, 0, "", "req CONNECT"},
        {"positive T_Connect confirmation while Connecting", State::Connecting, confirmation(connectTpdu()),
         ProtocolPacket::Receive, State::OpenIdle, 0, "", "con CONNECT"},
        {"negative T_Connect confirmation while Connecting", State::Connecting, confirmation(connectTpdu(), true),
         ProtocolPacket::Receive, State::Closed, KernelErrorCodes::Ignored, "ind DISCONNECT neg", "con CONNECT neg"},
        {"data request while OpenIdle takes the send sequence number", State::OpenIdle, request(dataTpdu(5)),
         ProtocolPacket::Transmit, State::OpenWait, 0, "", "req DATA 0"},
        {"data request while OpenWait", State::OpenWait, request(dataTpdu(0)), ProtocolPacket::Transmit,
         State::OpenWait, KernelErrorCodes::Rejected, "", "req DATA 0"},
        {"group telegram: no event", State::OpenIdle, groupWrite(), ProtocolPacket::Transmit, State::OpenIdle, 0, "",
         "req GROUP"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ProtocolStack stack;
        auto transport = std::make_shared<TransportLayer>();
        stack.addLayer(transport);
        // The queue must exist before onPacket runs, so that a telegram handed up by the cell has
        // somewhere to arrive.
        tarvo::connector::ScopedQueueConnectorRxQueue user(stack);
        TransportLayerConnection record(kPeer, &stack);
        // Sets the state directly instead of replaying the telegrams that lead to it, so the
        // record's other values are still those of a new record.
        record.setState(c.before);
        const auto packet = telegramPacket(c.telegram, c.direction);

        ProtocolLayer& layer = *transport;
        record.onPacket(layer, packet);

        EXPECT_EQ(record.getState(), c.after);
        EXPECT_EQ(packet->getErrorCode(), c.error);
        EXPECT_EQ(packet->getErrorOwner(), c.error != 0 ? "Transport Layer" : "");
        EXPECT_EQ(describe(packet->getTelegramBuffer()), c.packetAfter);
        if (c.toUser.empty())
        {
            EXPECT_EQ(user.size(), 0u);
        }
        else
        {
            // The size is asserted first so that receive() is not dereferenced when the cell
            // handed up nothing.
            ASSERT_EQ(user.size(), 1u);
            EXPECT_EQ(describe(user.receive()->getBuffer()), c.toUser);
        }
    }
}

TEST(KernelForms, ConnectionKeepsItsStateWhenTheCellsActionFails)
{
    // A transport layer that no stack holds: the user's confirmation of a T_Disconnect cannot
    // be handed up, so the action fails and the record stays open.
    ProtocolStack stack;
    // The record has a valid stack and this layer has none, so the expected exception can only
    // come from the layer's side.
    TransportLayer unattached;
    TransportLayerConnection record(kPeer, &stack);
    record.setState(TransportLayerConnection::OpenIdle);
    const auto packet = telegramPacket(request(disconnectTpdu()), ProtocolPacket::Transmit);
    expectPocoFailure<Poco::NullPointerException>([&] { record.onPacket(unattached, packet); },
                                                               "protocolStack_");
    // The exception leaves onPacket with the old state in place. A new state may therefore be
    // stored only after the action has succeeded; storing it first would make this check fail.
    EXPECT_EQ(record.getState(), TransportLayerConnection::OpenIdle);
}

} // namespace kernel_forms
