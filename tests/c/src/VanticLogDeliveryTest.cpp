#include "VanticLogDelivery.h"

#include "support/Eventually.h"

#include <Poco/AutoPtr.h>
#include <Poco/Event.h>
#include <Poco/PatternFormatter.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantic_log_delivery_test {

constexpr long WaitMs = 5000;

/// What a delivery hands on, and a gate that holds the line with a given text until it opens.
class Receiver
{
public:
    explicit Receiver(std::string held = std::string())
        : _held(std::move(held))
    {
    }

    VanticLogDelivery::Sink sink()
    {
        return [this](uint8_t priority, const char* text) {
            if (!_held.empty() && _held == text)
            {
                inside.set();
                open.tryWait(WaitMs);
            }
            std::lock_guard<std::mutex> lock(_mutex);
            _lines.push_back(std::to_string(priority) + " " + text);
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

private:
    const std::string _held;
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
    EXPECT_TRUE(before->join(inMs(0))) << "the one that follows joined it";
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

} // namespace vantic_log_delivery_test
