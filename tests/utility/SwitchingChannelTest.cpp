/*
 * Checks a channel that forwards log records to a replaceable target, so the output can change
 * while the loggers keep the same channel object. Some tests drive SwitchingChannel directly; the
 * fixture's tests reach it through LoggerFormatter::initLogger. The helper channels expose what is
 * otherwise hidden: one blocks inside log() and reports its destruction, the other stores
 * properties. Poco channels are reference counted, so an output lives until its last holder,
 * possibly a record in flight, lets go.
 */
#include "utility/LoggerFormatter.h"
#include "utility/SwitchingChannel.h"

#include "support/CapturingChannel.h"

#include <Poco/Event.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using tarvo::test::CapturingChannel;
using tarvo::utility::LoggerFormatter;
using tarvo::utility::SwitchingChannel;

namespace {

// Bounds the waits, so a missed hand-over ends in a failed test and not in a hang.
constexpr long WaitMs = 5000;

/// Holds each record inside log() until released, and tells when it is gone.
class HoldingChannel : public Poco::Channel
{
public:
    explicit HoldingChannel(std::atomic<bool>& destroyed)
        : _destroyed(destroyed)
    {
    }

    void log(const Poco::Message& message) override
    {
        // Tells the test that the record has arrived, then blocks. The text is kept only if the
        // test resumes it in time.
        entered.set();
        if (resume.tryWait(WaitMs))
            texts.push_back(message.getText());
    }

    Poco::Event entered;
    Poco::Event resume;
    std::vector<std::string> texts;

private:
    // Private, so an instance can only live on the heap and end through its reference count.
    ~HoldingChannel() override { _destroyed = true; }

    // Written by the destructor, so the flag must outlive the last reference to the channel.
    std::atomic<bool>& _destroyed;
};

/// Keeps the properties set on it.
class PropertyChannel : public Poco::Channel
{
public:
    void log(const Poco::Message&) override {}
    void setProperty(const std::string& name, const std::string& value) override { _values[name] = value; }
    // Throws std::out_of_range for a name that was never set, so a property that was not forwarded
    // cannot go unnoticed.
    std::string getProperty(const std::string& name) const override { return _values.at(name); }

private:
    std::map<std::string, std::string> _values;
};

Poco::Message record(const std::string& text)
{
    return Poco::Message("tarvo.test.Switching", text, Poco::Message::PRIO_INFORMATION);
}

} // namespace

TEST(SwitchingChannel, RecordInFlightEndsOnItsOutputWhileLaterOnesGoToTheNewOne)
{
    SwitchingChannel::Ptr switching(new SwitchingChannel);
    std::atomic<bool> destroyed{false};
    Poco::AutoPtr<HoldingChannel> holding(new HoldingChannel(destroyed));
    CapturingChannel::Ptr next(new CapturingChannel);
    switching->setTarget(holding);

    std::thread writer([&] { switching->log(record("in flight")); });
    // The target may only be switched once the record is inside the old output; otherwise it could
    // go to the new one.
    ASSERT_TRUE(holding->entered.tryWait(WaitMs));
    switching->setTarget(next);
    // Taken before the pointer is cleared, and valid only while the blocked record keeps the
    // channel alive.
    HoldingChannel& old = *holding;
    holding = nullptr; // the record in flight holds the old output now
    // Must get through while the first record is still blocked, so forwarding cannot happen under
    // a lock that all records share.
    switching->log(record("later"));
    EXPECT_FALSE(destroyed) << "the old output went while a record was still in it";

    old.resume.set();
    writer.join();
    // After the join the writer's reference is gone, and it was the last one.
    EXPECT_TRUE(destroyed) << "the old output outlived its last record";
    EXPECT_EQ(next->texts(), std::vector<std::string>{"later"});
}

TEST(SwitchingChannel, WithoutTargetDropsRecordsAndPassesPropertiesToTheTarget)
{
    SwitchingChannel::Ptr switching(new SwitchingChannel);
    // With no target set, each of these calls must do nothing instead of reaching for a null
    // channel.
    EXPECT_NO_THROW(switching->log(record("dropped")));
    EXPECT_NO_THROW(switching->open());
    EXPECT_NO_THROW(switching->close());
    EXPECT_NO_THROW(switching->setProperty("path", "ignored"));
    EXPECT_EQ(switching->getProperty("path"), "");

    Poco::AutoPtr<PropertyChannel> target(new PropertyChannel);
    switching->setTarget(target);
    switching->setProperty("path", "x.log");
    EXPECT_EQ(target->getProperty("path"), "x.log");
    EXPECT_EQ(switching->getProperty("path"), "x.log");

    switching->setTarget(nullptr);
    EXPECT_TRUE(switching->getTarget().isNull());
}

/// Set-ups on the loggers: the channel of a logger is written only where it lacks the
/// switching channel, so that set-ups never race with the loggers' unlocked log calls.
class SwitchingSetUp : public ::testing::Test
{
protected:
    // Loggers are global to the process, so channels left by another test would distort the
    // checks; detaching again afterwards protects the next test.
    void SetUp() override { tarvo::test::detachAllLogChannels(); }
    void TearDown() override { tarvo::test::detachAllLogChannels(); }

    static CapturingChannel::Ptr install()
    {
        CapturingChannel::Ptr capture(new CapturingChannel);
        // The pattern "%t" reduces a record to its text, which lets the tests compare plain
        // strings.
        LoggerFormatter("%t").initLogger(capture);
        return capture;
    }
};

TEST_F(SwitchingSetUp, LaterSetUpsKeepEveryLoggersChannel)
{
    // Created before the set-up, so it gets the channel only if the set-up visits existing
    // loggers. The later one below inherits it from its parent on creation.
    Poco::Logger& existing = Poco::Logger::get("tarvo.test.SwitchingExisting");
    install();
    const Poco::Channel::Ptr first = Poco::Logger::root().getChannel();
    ASSERT_FALSE(first.cast<SwitchingChannel>().isNull());
    EXPECT_EQ(existing.getChannel(), first);
    EXPECT_EQ(Poco::Logger::get("tarvo.test.SwitchingLater").getChannel(), first);

    // Only the target behind the shared channel changes; the pointers held by the loggers stay the
    // same.
    auto second = install();
    EXPECT_EQ(Poco::Logger::root().getChannel(), first);
    EXPECT_EQ(existing.getChannel(), first);
    poco_information(existing, "to the second");
    EXPECT_EQ(second->texts(), std::vector<std::string>{"to the second"});
}

TEST_F(SwitchingSetUp, LoggerGivenAnotherChannelMeanwhileGetsTheOutputAgain)
{
    Poco::Logger& own = Poco::Logger::get("tarvo.test.SwitchingOwn");
    install();
    CapturingChannel::Ptr elsewhere(new CapturingChannel);
    // Takes this logger off the switching channel, the case in which the next set-up has to write
    // a logger's channel again.
    own.setChannel(elsewhere);

    auto current = install();
    poco_information(own, "back on the output");
    EXPECT_TRUE(elsewhere->texts().empty());
    EXPECT_EQ(current->texts(), std::vector<std::string>{"back on the output"});
}

TEST_F(SwitchingSetUp, DetachedLoggersReleaseTheOutput)
{
    std::atomic<bool> destroyed{false};
    Poco::AutoPtr<HoldingChannel> holding(new HoldingChannel(destroyed));
    LoggerFormatter("%t").initLogger(holding);
    // Drops the test's own reference, so only the switching channel keeps the output alive.
    holding = nullptr;
    EXPECT_FALSE(destroyed);
    // Ends the whole chain: the loggers release the switching channel, which in turn releases its
    // target.
    tarvo::test::detachAllLogChannels();
    EXPECT_TRUE(destroyed) << "the switching channel outlived the loggers";
}
