/*
 * Checks when closing a SlotGate waits for calls still running through it, and that a closed gate
 * starts no further call. One thread is held inside a call while another closes the gate, so the
 * tests can tell whether close returned before or after the held call ended. The gate's rule and
 * the closer's own position, inside or outside some call, decide between the two. insideACall
 * reports that position for the current thread.
 */
#include "connector/SlotGate.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using tarvo::connector::SlotGate;

namespace slot_gate_test {

/// A call through the gate, held on a thread of its own until the test lets it go.
class HeldCall
{
public:
    // Returns once the call is running, so a test can close the gate right away. The gate must be
    // open: a closed one never runs the function, and the wait for _entered would not end.
    explicit HeldCall(std::shared_ptr<SlotGate> gate)
        : _thread([this, gate] {
            gate->call([this] {
                _entered.set_value();
                _released.wait();
                _ended = true;
            });
        })
    {
        _entered.get_future().wait();
    }
    // The held function has to be released before the join, which would otherwise block forever.
    ~HeldCall()
    {
        release();
        _thread.join();
    }
    void release()
    {
        // A promise takes its value once and a second set_value throws. The exchange lets a test
        // release early and the destructor release again.
        if (!_releasedOnce.exchange(true))
            _release.set_value();
    }
    bool ended() const { return _ended.load(); }

private:
    std::promise<void> _entered;
    std::promise<void> _release;
    std::shared_future<void> _released = _release.get_future().share();
    std::atomic<bool> _releasedOnce{false};
    std::atomic<bool> _ended{false};
    // Declared last because members are initialised in this order: the thread uses the promises,
    // the future and the flags as soon as it starts.
    std::thread _thread;
};

} // namespace slot_gate_test

TEST(SlotGate, WhatACloseWaitsForDependsOnTheRuleAndOnWhereItIsCalled)
{
    const struct
    {
        const char* name;
        SlotGate::Rule rule;
        bool insideACall; // the closer is inside a call through another gate
        bool waits;
    } rows[]{
        {"always, from outside", SlotGate::AlwaysWait, false, true},
        {"always, from inside a call", SlotGate::AlwaysWait, true, true},
        {"inside a call no wait, from outside", SlotGate::InsideACallNoWait, false, true},
        {"inside a call no wait, from inside a call", SlotGate::InsideACallNoWait, true, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto gate = std::make_shared<SlotGate>(row.rule);
        slot_gate_test::HeldCall held(gate);
        std::atomic<bool> closed{false};
        std::atomic<bool> heldWhenClosed{false};
        std::thread closer([&] {
            SlotGate other;
            const auto close = [&] {
                gate->close();
                // Noted right after close returns: true means that close did not wait for the held
                // call.
                heldWhenClosed = !held.ended();
                closed = true;
            };
            if (row.insideACall)
                other.call(close);
            else
                close();
            EXPECT_FALSE(SlotGate::insideACall());
        });
        if (row.waits)
        {
            // A close that wrongly returns early gets 100 ms to show itself before the held call
            // is released.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(closed.load()) << "returned while the call still ran";
        }
        else
        {
            // The held call is released only further down, so close must return while that call is
            // still running.
            EXPECT_TRUE(tarvo::test::eventually([&] { return closed.load(); }));
        }
        held.release();
        closer.join();
        EXPECT_EQ(heldWhenClosed.load(), !row.waits);
        // Closed either way: no call starts any more.
        EXPECT_FALSE(gate->isOpen());
        EXPECT_FALSE(gate->call([] { ADD_FAILURE() << "called through a closed gate"; }));
    }
}

TEST(SlotGate, TwoCallsThatCloseEachOthersGateBothReturn)
{
    // Shared with the threads, which a regression would leave behind.
    struct Shared
    {
        SlotGate first{SlotGate::InsideACallNoWait};
        SlotGate second{SlotGate::InsideACallNoWait};
        std::atomic<int> inside{0};
        std::atomic<int> returned{0};
    };
    const auto shared = std::make_shared<Shared>();
    const auto closeTheOther = [shared](SlotGate& mine, SlotGate& theirs) {
        mine.call([&] {
            ++shared->inside;
            // Both are inside their calls before either closes.
            tarvo::test::eventually([&] { return shared->inside.load() == 2; });
            theirs.close();
        });
        // Counted after call has returned, so a count of 2 means that both closes and both calls
        // have ended.
        ++shared->returned;
    };
    std::thread one(closeTheOther, std::ref(shared->first), std::ref(shared->second));
    std::thread two(closeTheOther, std::ref(shared->second), std::ref(shared->first));
    const bool bothReturned = tarvo::test::eventually([&] { return shared->returned.load() == 2; }, 5000);
    EXPECT_TRUE(bothReturned) << "the two closes wait for each other";
    if (bothReturned)
    {
        one.join();
        two.join();
    }
    else
    {
        // Joining threads that block each other would hang the whole run. They are left behind
        // instead, and their copies of the shared pointer keep both gates alive.
        one.detach();
        two.detach();
    }
}

TEST(SlotGate, ACallIsMarkedOnItsThreadWhileItRunsAndNested)
{
    SlotGate outer;
    SlotGate inner;
    EXPECT_FALSE(SlotGate::insideACall());
    outer.call([&] {
        EXPECT_TRUE(SlotGate::insideACall());
        inner.call([] { EXPECT_TRUE(SlotGate::insideACall()); });
        // The end of the nested call must not clear the mark, since the outer call is still
        // running.
        EXPECT_TRUE(SlotGate::insideACall());
        // A gate closed from inside its own call does not wait for that call.
        outer.close();
    });
    EXPECT_FALSE(SlotGate::insideACall());
    EXPECT_FALSE(outer.call([] {}));
    EXPECT_TRUE(inner.call([] {}));
}
