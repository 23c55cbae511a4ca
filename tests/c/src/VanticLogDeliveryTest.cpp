#include "VanticLogDelivery.h"

#include "VanticCallbackScope.h"
#include "VanticLogDeliveries.h"

#include "support/Eventually.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/PatternFormatter.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantic_log_delivery_test {

constexpr long WaitMs = 5000;

/// How many sinks run at once: each Receiver given one counts its calls in it.
struct Overlap
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
};

/// What a delivery hands on, once each call is done with it, and a gate that holds each line with
/// one of the given texts until it opens (once per line: the gate closes again behind it).
class Receiver
{
public:
    explicit Receiver(std::string held = std::string(), Overlap* overlap = nullptr)
        : Receiver(std::vector<std::string>{std::move(held)}, overlap)
    {
    }
    explicit Receiver(std::vector<std::string> held, Overlap* overlap = nullptr)
        : _held(std::move(held))
        , _overlap(overlap)
    {
    }

    VanticLogDelivery::Sink sink()
    {
        return [this](uint8_t priority, const char* text) {
            if (_overlap != nullptr)
            {
                const int running = ++_overlap->running;
                int most = _overlap->most.load();
                while (running > most && !_overlap->most.compare_exchange_weak(most, running))
                {
                }
            }
            for (const std::string& held : _held)
            {
                if (!held.empty() && held == text)
                {
                    holding = true;
                    inside.set();
                    open.tryWait(WaitMs);
                    holding = false;
                }
            }
            // The line is kept last, so that a test that has seen it uses nothing the call still
            // reads.
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _lines.push_back(std::to_string(priority) + " " + text);
            }
            if (_overlap != nullptr)
                --_overlap->running;
            ++returned;
        };
    }

    std::vector<std::string> lines() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _lines;
    }
    std::size_t size() const { return lines().size(); }

    Poco::Event inside;
    Poco::Event open;
    /// True while a line is held at the gate.
    std::atomic<bool> holding{false};
    /// The calls that have returned.
    std::atomic<std::size_t> returned{0};

private:
    const std::vector<std::string> _held;
    Overlap* const _overlap;
    mutable std::mutex _mutex;
    std::vector<std::string> _lines;
};

std::shared_ptr<VanticLogDelivery> started(Receiver& receiver, std::size_t capacity,
                                           Poco::AutoPtr<Poco::Formatter> formatter = {})
{
    auto delivery = std::make_shared<VanticLogDelivery>(receiver.sink(), formatter, capacity);
    delivery->start();
    return delivery;
}

VanticLogDelivery::Clock::time_point inMs(long milliseconds)
{
    return VanticLogDelivery::Clock::now() + std::chrono::milliseconds(milliseconds);
}

const std::string Warning4 = "4 " + VanticLogDelivery::droppedText(2);

TEST(VanticLogDelivery, LinesDroppedWhileTheQueueIsFullAreReportedInTheirPlace)
{
    // Capacity 2: "a" is held inside the sink, "b" and "c" fill the queue, "d" and "e" are lost.
    // "b" taken makes room for "f", which comes after the warning.
    Receiver receiver("a");
    const auto delivery = started(receiver, 2);
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    for (const char* text : {"b", "c", "d", "e"})
        delivery->post(6, text);
    receiver.open.set();
    ASSERT_TRUE(tarvo::test::eventually([&receiver] { return receiver.size() >= 2; }));
    delivery->post(7, "f");
    delivery->end();
    ASSERT_TRUE(delivery->join(inMs(WaitMs)));

    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"6 a", "6 b", "6 c", Warning4, "7 f"}));
}

TEST(VanticLogDelivery, LinesDroppedLastAreReportedOnceTheQueueRunsEmpty)
{
    Receiver receiver("a");
    const auto delivery = started(receiver, 1);
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    for (const char* text : {"b", "c", "d"})
        delivery->post(6, text);
    receiver.open.set();

    // No line follows: the warning comes all the same, before the end.
    EXPECT_TRUE(tarvo::test::eventually([&receiver] { return receiver.size() == 3; }));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"6 a", "6 b", Warning4}));
    delivery->end();
    EXPECT_TRUE(delivery->join(inMs(WaitMs)));
}

TEST(VanticLogDelivery, TheWarningHasTheFormOfTheOtherLines)
{
    Receiver receiver("a");
    const auto delivery = started(receiver, 1, new Poco::PatternFormatter("%q [%s] %t"));
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    delivery->post(6, "b");
    delivery->post(6, "c");
    receiver.open.set();
    delivery->end();
    ASSERT_TRUE(delivery->join(inMs(WaitMs)));

    EXPECT_EQ(receiver.lines().back(), "4 W [" + VanticLogDelivery::WarningSource + "] " +
                                           VanticLogDelivery::droppedText(1));
}

TEST(VanticLogDelivery, WhatTheSinkPostsOrJoinsOnItsOwnThreadIsDroppedAndReturns)
{
    std::shared_ptr<VanticLogDelivery> delivery;
    std::atomic<bool> joinedItself{true};
    std::atomic<bool> onDeliveryThread{false};
    std::vector<std::string> texts;
    delivery = std::make_shared<VanticLogDelivery>(
        [&](uint8_t, const char* text) {
            texts.emplace_back(text);
            delivery->post(6, "from inside");
            onDeliveryThread = VanticLogDelivery::onDeliveryThread();
            joinedItself = delivery->join(inMs(WaitMs));
        },
        Poco::AutoPtr<Poco::Formatter>(), 4);
    delivery->post(6, "outside");
    delivery->start();
    delivery->end();
    ASSERT_TRUE(delivery->join(inMs(WaitMs)));

    EXPECT_EQ(texts, std::vector<std::string>{"outside"});
    EXPECT_TRUE(onDeliveryThread);
    EXPECT_FALSE(joinedItself);
    EXPECT_FALSE(VanticLogDelivery::onDeliveryThread());
}

TEST(VanticLogDelivery, EndDeliversWhatCameBeforeAndDropsWhatComesAfter)
{
    Receiver receiver("a");
    const auto delivery = started(receiver, 8);
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    delivery->post(6, "b");
    delivery->end();
    delivery->post(6, "after the end");

    // Joining is bounded: the thread is still held.
    EXPECT_FALSE(delivery->join(inMs(20)));
    receiver.open.set();
    EXPECT_TRUE(delivery->join(inMs(WaitMs)));
    EXPECT_TRUE(delivery->join(inMs(0))) << "a second join";
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"6 a", "6 b"}));
}

TEST(VanticLogDelivery, ADeliveryNeverStartedJoinsAtOnce)
{
    Receiver receiver;
    const auto delivery = std::make_shared<VanticLogDelivery>(receiver.sink(), Poco::AutoPtr<Poco::Formatter>());
    delivery->post(6, "never delivered");
    delivery->end();
    EXPECT_TRUE(delivery->join(inMs(0)));
    EXPECT_EQ(receiver.size(), 0u);
}

TEST(VanticLogDelivery, ADeliveryStartedAfterAnotherDeliversOnceThatOneHasEnded)
{
    Receiver first("held");
    const auto before = started(first, 8);
    before->post(6, "held");
    ASSERT_TRUE(first.inside.tryWait(WaitMs));

    Receiver second;
    const auto after = std::make_shared<VanticLogDelivery>(second.sink(), Poco::AutoPtr<Poco::Formatter>());
    after->start(before);
    after->post(6, "next");
    before->end();
    EXPECT_FALSE(tarvo::test::eventually([&second] { return second.size() != 0; }, 50))
        << "two deliveries ran at the same time";
    first.open.set();
    EXPECT_TRUE(tarvo::test::eventually([&second] { return second.size() == 1; }));
    EXPECT_TRUE(before->join(inMs(0))) << "the one before has made its last call";
    after->end();
    EXPECT_TRUE(after->join(inMs(WaitMs)));
}

TEST(VanticLogDelivery, ADeliveryLetGoWhileItsThreadRunsLastsUntilTheThreadIsDone)
{
    // The thread may still be on its way out after the last line: what it uses outlives the test.
    static Receiver receiver("held");
    const std::size_t before = receiver.size();
    auto delivery = started(receiver, 8);
    delivery->post(6, "held");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    delivery->post(6, "queued");
    delivery->end();
    EXPECT_FALSE(delivery->join(inMs(0)));
    delivery->detach();
    delivery.reset();

    receiver.open.set();
    EXPECT_TRUE(tarvo::test::eventually([before] { return receiver.size() == before + 2; }));
}

TEST(VanticLogDelivery, ALineWithoutRoomForItsTextIsDroppedAndCountedLikeOneWithoutASlot)
{
    // 10 bytes of text at most. "a" is held inside the sink, out of the queue; 4 + 4 + 2 bytes
    // fill the queue to the byte, the 1 byte after them has no room, and neither has the line of
    // 11 bytes, which never would.
    Receiver receiver("a");
    const auto delivery = std::make_shared<VanticLogDelivery>(receiver.sink(), Poco::AutoPtr<Poco::Formatter>(), 8, 10);
    delivery->start();
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    for (const char* text : {"bbbb", "cccc", "dd", "e", "fffffffffff"})
        delivery->post(6, text);
    receiver.open.set();
    ASSERT_TRUE(tarvo::test::eventually([&receiver] { return receiver.size() >= 2; }));
    delivery->post(6, "g");
    delivery->end();
    ASSERT_TRUE(delivery->join(inMs(WaitMs)));

    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"6 a", "6 bbbb", "6 cccc", "6 dd", Warning4, "6 g"}));
}

TEST(VanticLogDelivery, AnAbandonedDeliveryMakesNoCallAfterTheOneThatRuns)
{
    Receiver receiver("a");
    const auto delivery = started(receiver, 2);
    delivery->post(6, "a");
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    for (const char* text : {"b", "c", "d"})
        delivery->post(6, text);

    // "b" and "c" queued, "d" counted as dropped.
    EXPECT_EQ(delivery->abandon(), 3u);
    EXPECT_TRUE(delivery->abandoned());
    EXPECT_EQ(delivery->abandon(), 0u) << "a second abandon";
    delivery->post(6, "after the abandon");
    EXPECT_FALSE(delivery->join(inMs(20))) << "the call that runs goes on";
    receiver.open.set();
    EXPECT_TRUE(delivery->join(inMs(WaitMs)));
    EXPECT_EQ(receiver.lines(), std::vector<std::string>{"6 a"});
}

TEST(VanticLogDelivery, AnAbandonWhileTheWarningIsOutStopsTheLineAfterIt)
{
    // Capacity 2: "x" is dropped before the start. The sink holds "b", meanwhile "d" comes with
    // that drop before it; the warning for it is held too, and abandoned there.
    const std::string warning = VanticLogDelivery::droppedText(1);
    Receiver receiver(std::vector<std::string>{"b", warning});
    const auto delivery = std::make_shared<VanticLogDelivery>(receiver.sink(), Poco::AutoPtr<Poco::Formatter>(), 2);
    for (const char* text : {"b", "c", "x"})
        delivery->post(6, text);
    delivery->start();
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));
    delivery->post(6, "d");
    receiver.open.set();
    ASSERT_TRUE(receiver.inside.tryWait(WaitMs));

    EXPECT_EQ(delivery->abandon(), 1u);
    receiver.open.set();
    EXPECT_TRUE(delivery->join(inMs(WaitMs)));
    EXPECT_EQ(receiver.lines(), (std::vector<std::string>{"6 b", "6 c", "4 " + warning}));
}

/// The set-ups of outputs as tarvo_logger.cpp makes them, with waits short enough for a test:
/// `current` is the delivery lines go to, as the loggers' one channel would have it.
class SetUps
{
public:
    static constexpr std::chrono::milliseconds FlushWait{200};
    static constexpr std::chrono::milliseconds ExitWait{150};

    explicit SetUps(std::chrono::milliseconds flushWait = FlushWait)
        : deliveries(flushWait, ExitWait)
    {
    }
    ~SetUps() { deliveries.endOfProcess(); }

    /// A set-up of a callback output to the receiver; returns what replace returned.
    std::size_t toCallback(Receiver& receiver)
    {
        auto delivery = std::make_shared<VanticLogDelivery>(receiver.sink(), Poco::AutoPtr<Poco::Formatter>());
        keep(delivery);
        return deliveries.replace(delivery, [this, delivery] { setCurrent(delivery); });
    }

    /// A set-up of an output that is no callback.
    std::size_t toOther()
    {
        return deliveries.replace(nullptr, [this] { setCurrent(nullptr); });
    }

    void post(const std::string& text)
    {
        std::shared_ptr<VanticLogDelivery> delivery;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            delivery = _current;
        }
        if (delivery)
            delivery->post(6, text);
    }

    VanticLogDeliveries deliveries;

private:
    void setCurrent(std::shared_ptr<VanticLogDelivery> delivery)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _current = std::move(delivery);
    }
    void keep(const std::shared_ptr<VanticLogDelivery>& delivery)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _kept.push_back(delivery);
    }

    std::mutex _mutex;
    std::shared_ptr<VanticLogDelivery> _current;
    std::vector<std::shared_ptr<VanticLogDelivery>> _kept;
};

long msSince(VanticLogDelivery::Clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(VanticLogDelivery::Clock::now() - start).count());
}

TEST(VanticLogDeliveries, ASlowCallbackReplacedIsCalledNoMoreOnceTheSetUpReturnsAndTheNextWaitsForItsCall)
{
    // The old callback is held in its first line past the set-up's wait, 10 lines behind it.
    const struct
    {
        const char* name;
        bool toCallback;
    } rows[] = {{"another callback", true}, {"an output that is no callback", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Overlap overlap;
        Receiver old("slow", &overlap);
        Receiver next(std::string(), &overlap);
        SetUps setUps;
        setUps.toCallback(old);
        setUps.post("slow");
        ASSERT_TRUE(old.inside.tryWait(WaitMs));
        for (int i = 0; i < 10; ++i)
            setUps.post("queued " + std::to_string(i));

        const auto start = VanticLogDelivery::Clock::now();
        const std::size_t dropped = row.toCallback ? setUps.toCallback(next) : setUps.toOther();
        const long waited = msSince(start);
        EXPECT_GE(waited, SetUps::FlushWait.count() - 1);
        EXPECT_LT(waited, WaitMs);
        EXPECT_EQ(dropped, 10u);
        EXPECT_TRUE(old.holding) << "the old call still runs as the set-up returns";

        setUps.post("for the next");
        EXPECT_FALSE(tarvo::test::eventually([&next] { return next.size() != 0; }, 50))
            << "the next callback ran beside the old one's call";
        old.open.set();
        ASSERT_TRUE(tarvo::test::eventually([&old] { return old.returned.load() == 1; }));
        if (row.toCallback)
        {
            EXPECT_TRUE(tarvo::test::eventually([&next] { return next.size() == 1; }));
        }
        // Another set-up, after the old call returned: nothing more reaches the old callback.
        EXPECT_EQ(setUps.toOther(), 0u);
        EXPECT_EQ(old.lines(), std::vector<std::string>{"6 slow"});
        EXPECT_EQ(next.lines(), row.toCallback ? std::vector<std::string>{"6 for the next"} : std::vector<std::string>{});
        EXPECT_EQ(overlap.most.load(), 1);
    }
}

TEST(VanticLogDeliveries, ASetUpThatCannotWaitLeavesTheRunningCallTheLastOneAndGoesOnAtOnce)
{
    // Made inside the old callback (on its own thread), or in a handler of an access port while
    // the old callback is held: either way the set-up returns without waiting and the 3 lines
    // behind the running call are dropped. The wait it would make is long, so that a loaded
    // machine cannot pass for it.
    constexpr std::chrono::milliseconds LongWait{3000};
    const struct
    {
        const char* name;
        bool insideTheCallback;
    } rows[] = {{"inside the callback", true}, {"in an access-port handler", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Overlap overlap;
        Receiver next(std::string(), &overlap);
        Receiver old("held", &overlap);
        const VanticLogDelivery::Sink oldSink = old.sink();
        std::atomic<long> waited{-1};
        std::atomic<std::size_t> dropped{0};
        SetUps setUps(LongWait);
        const auto setUpNext = [&] {
            const auto start = VanticLogDelivery::Clock::now();
            dropped = setUps.toCallback(next);
            waited = msSince(start);
        };
        auto delivery = std::make_shared<VanticLogDelivery>(
            [&](uint8_t priority, const char* text) {
                if (row.insideTheCallback && std::string(text) == "held")
                    setUpNext();
                oldSink(priority, text);
            },
            Poco::AutoPtr<Poco::Formatter>());
        // Queued before the thread starts, so that all three are behind "held" when the set-up
        // is made.
        for (const char* text : {"held", "a", "b", "c"})
            delivery->post(6, text);
        setUps.deliveries.replace(delivery, [] {});
        ASSERT_TRUE(old.inside.tryWait(WaitMs));
        if (!row.insideTheCallback)
        {
            std::thread handler([&] {
                const VanticCallbackScope scope;
                setUpNext();
            });
            handler.join();
        }
        EXPECT_GE(waited.load(), 0);
        EXPECT_LT(waited.load(), LongWait.count() / 2);
        EXPECT_EQ(dropped.load(), 3u);

        setUps.post("for the next");
        EXPECT_FALSE(tarvo::test::eventually([&next] { return next.size() != 0; }, 50));
        old.open.set();
        EXPECT_TRUE(tarvo::test::eventually([&next] { return next.size() == 1; }));
        EXPECT_EQ(old.lines(), std::vector<std::string>{"6 held"});
        EXPECT_EQ(overlap.most.load(), 1);
    }
}

TEST(VanticLogDeliveries, SetUpsFromThreadsAtOnceWhileLinesComeLeaveOneCallbackCalledAtATime)
{
    constexpr int Rounds = 20;
    constexpr int SetUpThreads = 3;
    Overlap overlap;
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (int i = 0; i < Rounds * SetUpThreads; ++i)
        receivers.push_back(std::make_unique<Receiver>(std::string(), &overlap));
    SetUps setUps;
    std::atomic<bool> setUpsDone{false};
    std::thread writer([&] {
        for (int i = 0; i < 200000 && !setUpsDone; ++i)
            setUps.post("line");
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < SetUpThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int round = 0; round < Rounds; ++round)
            {
                Receiver& receiver = *receivers[static_cast<std::size_t>(round * SetUpThreads + t)];
                setUps.toCallback(receiver);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Every callback but the current one was replaced by a set-up that has returned: only that
    // one may get lines until the last set-up.
    std::vector<std::size_t> calls;
    for (const auto& receiver : receivers)
        calls.push_back(receiver->size());
    setUps.toOther();
    setUpsDone = true;
    writer.join();
    std::size_t calledAfter = 0;
    std::size_t calledAtAll = 0;
    for (std::size_t i = 0; i < receivers.size(); ++i)
    {
        calledAtAll += receivers[i]->size() != 0 ? 1 : 0;
        calledAfter += receivers[i]->size() > calls[i] ? 1 : 0;
    }
    EXPECT_LE(calledAfter, 1u) << "a callback replaced was called after its set-up returned";
    EXPECT_GT(calledAtAll, 0u);
    EXPECT_EQ(overlap.most.load(), 1);
}

TEST(VanticLogDeliveries, TheEndOfTheProcessWaitsForTheCallbackAWhileAndThenSetsUpNoCallback)
{
    Receiver quick;
    Receiver late;
    SetUps setUps;
    setUps.toCallback(quick);
    for (int i = 0; i < 20; ++i)
        setUps.post("before the end " + std::to_string(i));
    setUps.deliveries.endOfProcess();
    EXPECT_EQ(quick.size(), 20u) << "the lines still queued came before the end returned";

    // After the end: a callback output is not set up, another output is.
    EXPECT_EQ(setUps.toCallback(late), 0u);
    setUps.post("after the end");
    bool installed = false;
    setUps.deliveries.replace(nullptr, [&installed] { installed = true; });
    EXPECT_TRUE(installed);
    EXPECT_EQ(late.size(), 0u);
    EXPECT_EQ(quick.size(), 20u);
}

TEST(VanticLogDeliveries, TheEndOfTheProcessLeavesACallbackThatDoesNotReturnAfterItsWait)
{
    // What the thread uses outlives the test: it is still held when the test ends.
    static Receiver stuck("held");
    static SetUps setUps;
    setUps.toCallback(stuck);
    setUps.post("held");
    ASSERT_TRUE(stuck.inside.tryWait(WaitMs));
    setUps.post("behind it");

    const auto start = VanticLogDelivery::Clock::now();
    setUps.deliveries.endOfProcess();
    const long waited = msSince(start);
    EXPECT_GE(waited, SetUps::ExitWait.count() - 1);
    EXPECT_LT(waited, WaitMs);

    // The call still running may set up another output; the line behind it never comes.
    Receiver late;
    EXPECT_EQ(setUps.toCallback(late), 0u);
    stuck.open.set();
    ASSERT_TRUE(tarvo::test::eventually([] { return stuck.returned.load() == 1; }));
    EXPECT_FALSE(tarvo::test::eventually([] { return stuck.size() > 1; }, 50));
    EXPECT_EQ(stuck.lines(), std::vector<std::string>{"6 held"});
}

} // namespace vantic_log_delivery_test
