/*
 * Tests the base class of the ports: its default properties, how the port id is read, the protocol
 * stack that belongs to a port, and the path of a received packet. That path leads first into the
 * port's own receive queue and then into the stack, whose signal may arrive on another thread,
 * which is why the last test waits for it.
 */
#include "access/core/AccessPort.h"
#include "access/core/KnxPacket.h"
#include "stack/core/AbstractStack.h"
#include "utility/PropertyMeta.h"

#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using tarvo::access::AccessPort;
using tarvo::access::KnxPacket;
using tarvo::test::hex;
using tarvo::utility::PropertyMeta;

namespace {

// Shared by the check of a new port and the check after a reset, so both are held to the same
// values.
void expectDefaults(const AccessPort& port)
{
    // convert() accepts whatever integer type the property holds; extract() would demand the exact
    // one.
    EXPECT_EQ(port.getProperty("port.id").convert<int>(), 0);
    EXPECT_EQ(port.getProperty("port.type").toString(), "AccessPort");
    EXPECT_EQ(port.getProperty("port.type_description").toString(), "");
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, "port.id"));
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, "port.type_description"));
    EXPECT_EQ(PropertyMeta::getDescription(port, "port.id", ""), "Port Id");
    EXPECT_EQ(PropertyMeta::getDescription(port, "port.type_description", ""), "Port Type");
}

} // namespace

TEST(AccessPortTest, DefaultsAndTheirReset)
{
    AccessPort port;
    expectDefaults(port);
    EXPECT_FALSE(port.isEnumerable());
    EXPECT_FALSE(port.isSideEffectFreeEnumerable());
    EXPECT_EQ(port.getTypicalEnumerationTime(), 0u);

    // The id and the description are marked read-only, yet setProperty() takes them: the mark is
    // information for users of the property and no lock.
    port.setProperty("port.id", 9);
    port.setProperty("port.type", std::string("Other"));
    port.setProperty("port.type_description", std::string("Something"));
    port.resetProperties();
    expectDefaults(port);
}

// The id is converted at each read: the text "7" gives 7, a missing property gives 0, and a text
// that is no number throws instead of passing for 0.
TEST(AccessPortTest, PortIdConvertsFromItsValue)
{
    AccessPort port;
    port.setProperty("port.id", std::string("7"));
    EXPECT_EQ(port.getPortId(), 7u);
    port.removeProperty("port.id");
    EXPECT_EQ(port.getPortId(), 0u);
    port.setProperty("port.id", std::string("seven"));
    EXPECT_THROW(port.getPortId(), Poco::SyntaxException);
}

TEST(AccessPortTest, TheStackIsKeptAndBoundToThePort)
{
    AccessPort plain;
    ASSERT_NE(plain.getStack(), nullptr);
    // Addresses are compared, because the stack has to refer to this very port and not to a copy.
    EXPECT_EQ(&plain.getStack()->getAccessPort(), &plain);
    EXPECT_TRUE(plain.getStack()->getLayersOrder().empty());
    EXPECT_EQ(plain.getStack(), plain.getStack());

    AccessPort other;
    // The stack refers to `other`, which is declared first and so outlives it. Only the identity
    // of the stack is checked here, not which port it is bound to.
    auto given = std::make_shared<tarvo::stack::AbstractStack>(other);
    AccessPort withStack(given);
    EXPECT_EQ(withStack.getStack(), given);
}

TEST(AccessPortTest, ReceivedPacketsReachThePortQueueBeforeTheChain)
{
    tarvo::test::RecordingPort port;
    auto stack = port.getStack();
    port.enableRxQueue(true);
    stack->enableRxQueue(true);

    // When the chain's copy arrives, the port's queue must already hold the packet.
    std::atomic<bool> portHadIt{false};
    // Atomic because the handler may run on another thread than the test.
    std::atomic<int> chainSignals{0};
    boost::signals2::scoped_connection connection = stack->getPacketSignalRx().connect(
        [&](std::shared_ptr<tarvo::connector::Packet>) {
            // Written before the counter is raised, so once the test sees the count of 1 this
            // result is in place.
            portHadIt = port.rxQueueSize() == 1;
            ++chainSignals;
        });

    auto packet = std::make_shared<KnxPacket>(hex("29 00 BC E0 11 01 00 01 01 00 80"));
    port.routeRx(packet);
    // A null packet must be ignored: both queue sizes below stay at 1.
    port.routeRx(nullptr);

    EXPECT_EQ(port.rxQueueSize(), 1u);
    EXPECT_EQ(stack->rxQueueSize(), 1u);
    // The stack gets the same packet object, not a copy.
    EXPECT_EQ(stack->waitReceive(100), packet);
    EXPECT_TRUE(tarvo::test::eventually([&] { return chainSignals.load() == 1; }));
    EXPECT_TRUE(portHadIt);
}
