/*
 * Checks that a guard switches a Connector's signals on while it lives, puts the earlier state
 * back afterwards and then stops calling its handler. The tests open and end guards, some nested
 * and some with packets routed through them, and read areSignalsEnabled or atomics that the
 * handlers write. Handler effects are polled with eventually, because they need not be there yet
 * when routeRx returns.
 */
#include "ConnectorTestSupport.h"
#include "support/Eventually.h"

#include "connector/ScopedConnectorSignals.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tarvo;
using connector::Connector;
using connector::Packet;
using connector::ScopedConnectorSignals;

TEST(ScopedConnectorSignals, SwitchesSignalsOnForItsLifetimeAndRestoresThem)
{
    Connector c;
    {
        ScopedConnectorSignals guard(c);
        EXPECT_TRUE(c.areSignalsEnabled());
    }
    EXPECT_FALSE(c.areSignalsEnabled());
    // Signals that were on before the guard must stay on after it: the guard restores a state, it
    // does not simply switch off.
    c.enableSignals(true);
    {
        ScopedConnectorSignals guard(c);
    }
    EXPECT_TRUE(c.areSignalsEnabled());
    c.disableSignals();
}

TEST(ScopedConnectorSignals, NestedGuardsRestoreInReverseOrder)
{
    Connector c;
    {
        ScopedConnectorSignals outer(c);
        {
            ScopedConnectorSignals inner(c);
        }
        EXPECT_TRUE(c.areSignalsEnabled());
    }
    EXPECT_FALSE(c.areSignalsEnabled());
}

TEST(ScopedConnectorSignals, ASecondConnectReplacesTheFirst)
{
    Connector c;
    std::atomic<int> rxCalls{0};
    std::atomic<int> packetCalls{0};
    std::atomic<int> direction{-1};
    {
        ScopedConnectorSignals guard(c);
        guard.connectRx([&](std::shared_ptr<Packet>) { ++rxCalls; });
        c.routeRx(tarvo::test::makePacket({1}));
        ASSERT_TRUE(tarvo::test::eventually([&] { return rxCalls == 1; }));
        guard.connect([&](std::shared_ptr<Packet>, int d) {
            direction = d;
            ++packetCalls;
        });
        c.routeTx(tarvo::test::makePacket({2}));
        c.routeRx(tarvo::test::makePacket({3}));
        // The handler stores direction before it counts, so the final check of direction sees the
        // value from a counted call.
        ASSERT_TRUE(tarvo::test::eventually([&] { return packetCalls == 2; }));
    }
    EXPECT_EQ(rxCalls, 1);
    EXPECT_EQ(direction, 0);
    // Signals are on again but the guard is gone, so packet 4 must leave the count at 2.
    c.enableSignals(true);
    c.routeRx(tarvo::test::makePacket({4}));
    c.disableSignals();
    EXPECT_EQ(packetCalls, 2);
}

TEST(ScopedConnectorSignals, DestructionWaitsForARunningCall)
{
    Connector c;
    c.keepSignalsEnabled(true);
    c.enableSignals(true);
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
    {
        ScopedConnectorSignals guard(c);
        guard.connectRx([&](std::shared_ptr<Packet>) {
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
        c.routeRx(tarvo::test::makePacket({1}));
        // The call must have begun before the guard ends; otherwise there would be nothing to wait
        // for and finished could stay false.
        ASSERT_TRUE(tarvo::test::eventually([&] { return inside.load(); }));
    }
    EXPECT_TRUE(finished);
    c.disableSignals();
}

TEST(ScopedConnectorSignals, TheFunctionMayEndItsOwnGuard)
{
    Connector c;
    c.enableSignals(true);
    auto guard = std::make_unique<ScopedConnectorSignals>(c);
    std::atomic<bool> done{false};
    guard->connectRx([&](std::shared_ptr<Packet>) {
        // The guard's destructor runs inside the guard's own call here. If it waited for that call
        // to end, done would never be set.
        guard.reset();
        done = true;
    });
    c.routeRx(tarvo::test::makePacket({1}));
    EXPECT_TRUE(tarvo::test::eventually([&] { return done.load(); }));
    c.disableSignals();
}
