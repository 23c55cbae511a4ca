/*
 * Checks how a Service runs: its default properties, copying and assignment, the order of the run
 * steps, the signals and error codes of a run, and what becomes of a cancellation on its port.
 * ScriptedService logs the step hooks and fails at a chosen one, Signals records what the service
 * emits, and runOf() turns a result or an exception into a RunOutcome. RunSequence combines them:
 * it scripts a service, connects the signals, runs it and compares the records with a table row.
 * The cancellation tests at the end use a ServicePort shared between services or threads.
 */
#include "services/Service.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace tarvo;
using namespace tarvo::services;
using Clock = std::chrono::steady_clock;

namespace {

/// A service whose steps record themselves and fail on demand.
class ScriptedService : public Service
{
public:
    // None matches no hook, since the four overrides pass the other values to step(); it is the
    // setting for a run without a scripted failure.
    enum Step
    {
        None,
        Prepare,
        Validate,
        Run,
        Complete
    };

    using Service::Service;

    Step failAt = None;
    // Must hold a callable whenever failAt names a step. Calling an empty std::function throws
    // std::bad_function_call, which runOf() would report with code -1 as if the step had failed
    // outside the Poco family.
    std::function<void()> failure;
    // False makes the preparation decline without throwing. RunSequence expects validation and run
    // to be skipped then, while completion still takes place.
    bool prepareResult = true;
    bool runResult = true;
    // Filled in call order. The failing step is listed too, because step() records before it
    // throws.
    std::vector<std::string> steps;
    bool runningWhileValidating = false;

protected:
    bool prepareServiceImpl() override
    {
        // The base implementation is evaluated as an argument, so it has finished before step()
        // records or throws. It stands left of && so that prepareResult cannot suppress the call.
        return step("prepare", Prepare, Service::prepareServiceImpl() && prepareResult);
    }
    void validateInputsImpl() override
    {
        // Sampled inside the hook because the flag is false again once run() has ended; a check
        // after the run could not show that the service counted as running.
        runningWhileValidating = isRunning();
        step("validate", Validate, true);
    }
    bool runImpl() override { return step("run", Run, runResult); }
    // The base completion runs before step() can throw. A scripted failure here therefore hits a
    // service whose base completion is already done, which is why that table row still expects
    // event 2 and a new finish time.
    bool completeServiceImpl() override { return step("complete", Complete, Service::completeServiceImpl()); }

private:
    // Records first, then fails if this is the chosen step. With failAt set to Validate, steps
    // ends as prepare, validate and the failure's exception leaves through the hook into run().
    bool step(const char* name, Step which, bool result)
    {
        steps.emplace_back(name);
        if (failAt == which)
            failure();
        return result;
    }
};

/// The run and error signals of a service, recorded.
struct Signals
{
    // The slots capture this, so the object has to stay where it was built and must outlive any
    // run of the service that still emits to it.
    explicit Signals(Service& service, bool throwingSlots = false)
    {
        service.getRunSignal().connect([this](int event) { events.push_back(event); });
        service.getErrorSignal().connect([this](int code, const std::string& text) { errors.emplace_back(code, text); });
        if (throwingSlots)
        {
            // Connected after the recording slots. The two throwing slots use different families,
            // a standard exception and a Poco one, so that handling just one of them is not enough
            // to pass.
            service.getRunSignal().connect([](int) { throw std::runtime_error("run slot"); });
            service.getErrorSignal().connect([](int, const std::string&) { throw Poco::IOException("error slot"); });
        }
    }
    std::vector<int> events;
    std::vector<std::pair<int, std::string>> errors;
};

/// How run() ended: the result, or the code and class of what it threw.
struct RunOutcome
{
    bool result = false;
    bool threw = false;
    int code = 0;
    std::string className;
};

// The Poco handler has to come first: Poco::Exception derives from std::exception, so in the other
// order Poco errors would lose their code and be reported as -1. That value marks an exception
// from outside the Poco family.
RunOutcome runOf(Service& service)
{
    RunOutcome outcome;
    try
    {
        outcome.result = service.run();
    }
    catch (const Poco::Exception& e)
    {
        outcome = {false, true, e.code(), e.className()};
    }
    catch (const std::exception& e)
    {
        outcome = {false, true, -1, typeid(e).name()};
    }
    return outcome;
}

[[noreturn]] void throwInvalid()
{
    throw InvalidInputParameterException("input.x");
}

} // namespace

TEST(ServiceTest, NewServiceHoldsTheDefaults)
{
    const Service service;
    EXPECT_EQ(service.getProperty("service.type").extract<std::string>(), "Service");
    EXPECT_EQ(service.getProperty("service.running").extract<bool>(), false);
    EXPECT_EQ(service.getProperty("service.cancel").extract<bool>(), false);
    EXPECT_EQ(service.getProperty("service.error_code").extract<int>(), 0);
    // extract() demands the exact stored type, unlike convert(). These lines thus pin the types as
    // well: the timeout is an unsigned int, the default hop count a plain int.
    EXPECT_EQ(service.getProperty("input.timeout").extract<unsigned int>(), 1000u);
    EXPECT_EQ(service.getProperty("input.hop_count").extract<int>(), 6);
    EXPECT_EQ(service.getStartTimestamp(), service.getFinishTimestamp());
    EXPECT_EQ(service.getProperty("service.start_timestamp").type(), typeid(Poco::Timestamp));

    std::vector<std::string> keys;
    service.keys(keys);
    // Seven of the eight keys are read by name above, so the count catches a default that was
    // added or dropped.
    EXPECT_EQ(keys.size(), 8u);
    keys.clear();
    service.getInputs().keys(keys);
    // Comparing vectors also fixes the order: input.hop_count comes before input.timeout.
    EXPECT_EQ(keys, (std::vector<std::string>{"input.hop_count", "input.timeout"}));
    EXPECT_TRUE(service.getOutputs().isEmpty());
    // The two accessors treat a missing port differently: the pointer form returns an empty
    // pointer, the reference form throws.
    EXPECT_FALSE(service.getServicePortPtr());
    EXPECT_THROW(service.getServicePort(), ServicePortNotSetException);
    EXPECT_EQ(service.getServiceType(), "Service");
}

TEST(ServiceTest, CopiesTakeInputsAndPortButNeitherStatusNorSignals)
{
    auto port = std::make_shared<ServicePort>();
    Service other(port);
    other.setTimeout(3000);
    other.setProperty("input.extra", "x");
    other.setProperty("output.value", 5);
    // Running flag and error code are set by hand to values a new service does not have, so a copy
    // that took them over would be noticed below.
    other.setProperty("service.running", true);
    other.setProperty("service.error_code", 8196);
    int otherEvents = 0;
    other.getRunSignal().connect([&](int) { ++otherEvents; });

    Service copy(other);
    EXPECT_EQ(copy.getTimeout(), 3000u);
    EXPECT_EQ(copy.getProperty("input.extra").toString(), "x");
    EXPECT_EQ(copy.getProperty("output.value").convert<int>(), 5);
    EXPECT_FALSE(copy.isRunning());
    EXPECT_EQ(copy.getErrorCode(), 0);
    EXPECT_EQ(copy.getServicePortPtr(), port);
    EXPECT_TRUE(copy.run());
    // The copy has just completed a run, yet the slot connected to the source was not called:
    // connections stay with the object they were made on.
    EXPECT_EQ(otherEvents, 0);

    // Assignment: the port and the inputs, nothing else.
    Service target;
    target.setProperty("output.value", 7);
    target.setProperty("input.timeout", 10u);
    target = other;
    EXPECT_EQ(target.getServicePortPtr(), port);
    EXPECT_EQ(target.getTimeout(), 3000u);
    EXPECT_EQ(target.getProperty("input.extra").toString(), "x");
    // The source holds 5 here. Copy construction carried that output over, whereas assignment
    // leaves the target's own 7 in place.
    EXPECT_EQ(target.getProperty("output.value").convert<int>(), 7);
    EXPECT_FALSE(target.isRunning());
}

TEST(ServiceTest, RunSequence)
{
    const auto zeroCode = [] { throw Poco::Exception("no code"); };
    const auto foreign = [] { throw std::runtime_error("not a Poco exception"); };
    // The outcome column is what the caller of run() sees, errorCode what the service stores, and
    // they can differ. An exception with code 0 reaches the caller unchanged but is stored as
    // 8192; a failing completion is stored as 8197 while run() returns false instead of throwing;
    // a non-Poco exception passes through with no error signal and a stored 0.
    const struct
    {
        const char* what;
        ScriptedService::Step failAt;
        std::function<void()> failure;
        bool prepareResult;
        RunOutcome outcome;
        int errorCode;
        // Event 0 is expected in every row, event 2 just in the rows that reach completion,
        // including the one where completion fails.
        std::vector<int> events;
        std::size_t errors;
        std::vector<std::string> steps;
    } cases[] = {
        {"every step passes", ScriptedService::None, nullptr, true, {true, false, 0, ""}, 0, {0, 2}, 0,
         {"prepare", "validate", "run", "complete"}},
        {"prepare fails", ScriptedService::Prepare, throwInvalid, true, {false, true, 8197, ""}, 8197, {0}, 1,
         {"prepare"}},
        {"prepare declines", ScriptedService::None, nullptr, false, {true, false, 0, ""}, 0, {0, 2}, 0,
         {"prepare", "complete"}},
        {"validation fails", ScriptedService::Validate, throwInvalid, true, {false, true, 8197, ""}, 8197, {0}, 1,
         {"prepare", "validate"}},
        {"run fails", ScriptedService::Run, [] { throw ResponseTimeoutException(); }, true, {false, true, 8196, ""},
         8196, {0}, 1, {"prepare", "validate", "run"}},
        {"run fails with code 0", ScriptedService::Run, zeroCode, true, {false, true, 0, ""}, 8192, {0}, 1,
         {"prepare", "validate", "run"}},
        {"run fails outside the Poco family", ScriptedService::Run, foreign, true, {false, true, -1, ""}, 0, {0}, 0,
         {"prepare", "validate", "run"}},
        {"completion fails", ScriptedService::Complete, throwInvalid, true, {false, false, 0, ""}, 8197, {0, 2}, 1,
         {"prepare", "validate", "run", "complete"}},
    };
    // Both passes expect identical results, so an exception from a slot must not alter the
    // outcome, the stored code or the recorded signals.
    for (const bool throwingSlots : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (throwingSlots ? ", throwing slots" : ""));
            ScriptedService service;
            service.failAt = c.failAt;
            service.failure = c.failure;
            service.prepareResult = c.prepareResult;
            // A leftover code that no row expects. Rows expecting 0 pass only if the run resets
            // it, even when it ends in a foreign exception.
            service.setProperty("service.error_code", 4711);
            const Poco::Timestamp finishedBefore = service.getFinishTimestamp();
            Signals signals(service, throwingSlots);

            const RunOutcome outcome = runOf(service);
            EXPECT_EQ(outcome.threw, c.outcome.threw);
            EXPECT_EQ(outcome.result, c.outcome.result);
            EXPECT_EQ(outcome.code, c.outcome.code);
            EXPECT_EQ(service.getErrorCode(), c.errorCode);
            EXPECT_EQ(signals.events, c.events);
            // Fatal on a mismatch, because errors[0] is read next.
            ASSERT_EQ(signals.errors.size(), c.errors);
            if (c.errors != 0)
            {
                EXPECT_EQ(signals.errors[0].first, c.errorCode);
            }
            EXPECT_EQ(service.steps, c.steps);
            // Every run ends as not running, a failed one too.
            EXPECT_FALSE(service.isRunning());
            const bool completed = std::find(c.steps.begin(), c.steps.end(), "complete") != c.steps.end();
            // The finish time has to move exactly when the completion step was reached. Declined
            // preparation counts as reached, a failure in validation or run does not.
            EXPECT_EQ(service.getFinishTimestamp() != finishedBefore, completed);
        }
    }
    // One more run for what the table does not compare: the running flag during validation and the
    // text of the error signal, which is the exception's name followed by its message.
    ScriptedService service;
    service.failAt = ScriptedService::Validate;
    service.failure = throwInvalid;
    Signals signals(service);
    runOf(service);
    EXPECT_TRUE(service.runningWhileValidating);
    EXPECT_EQ(signals.errors.at(0).second, "Invalid input parameter: input.x");
}

TEST(ServiceTest, RunFunctionWritesIntoTheService)
{
    Service plain;
    EXPECT_TRUE(plain.run()) << "without a run function the run does nothing and completes";

    Service service;
    int calls = 0;
    service.setRunFunction([&](Service& self, utility::PropertyCollection& results) {
        EXPECT_EQ(&self, &service);
        results.setProperty("output.answer", 42);
        ++calls;
        // Deliberately false: run() still returns true below, so the function's result does not
        // decide that of the run.
        return false;
    });
    EXPECT_TRUE(service.run()) << "run() returns the completion's result";
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(service.getProperty("output.answer").convert<int>(), 42);

    // A later run that fails before writing keeps the earlier outputs.
    service.setRunFunction([](Service&, utility::PropertyCollection&) -> bool { throw DeviceErrorException(); });
    EXPECT_THROW(service.run(), DeviceErrorException);
    EXPECT_EQ(service.getProperty("output.answer").convert<int>(), 42);
    EXPECT_EQ(service.getErrorCode(), 8198);
}

TEST(ServiceTest, HopCountMustFitItsField)
{
    // Accepted values run from 0 to 7. The rows cover both ends, the first value beyond (8), a
    // negative one, and convertible types such as the string "5".
    const struct
    {
        Poco::Dynamic::Var value;
        int hopCount; // -1: refused
    } cases[] = {{0, 0}, {6, 6}, {7u, 7}, {"5", 5}, {8, -1}, {255u, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value.toString());
        Service service;
        service.setProperty("input.hop_count", c.value);
        knx::cemi::Frame frame;
        // None of the accepted rows uses 3, so a frame left untouched cannot pass for a written
        // one.
        frame.setHopCount(3);
        if (c.hopCount < 0)
        {
            // Caught by hand instead of with EXPECT_THROW, because the message has to name the
            // offending property.
            try
            {
                service.setTelegramInputs(frame);
                ADD_FAILURE() << "accepted";
            }
            catch (const InvalidInputParameterException& e)
            {
                EXPECT_EQ(e.message(), "input.hop_count");
            }
            continue;
        }
        service.setTelegramInputs(frame);
        EXPECT_EQ(frame.getHopCount(), c.hopCount);
    }
}

TEST(ServiceTest, AccessorsOfOddValues)
{
    Service service;
    service.setProperty("service.type", 5);
    // The type accessor refuses a number instead of converting it, while the timeout accessor
    // below turns the string "2500" into 2500.
    EXPECT_THROW(service.getServiceType(), Poco::BadCastException);
    service.setProperty("input.timeout", "2500");
    EXPECT_EQ(service.getTimeout(), 2500u);
    service.setHopCount(4);
    // The setter stores an unsigned int although the default is an int, so code reading this
    // property should convert rather than extract a fixed type.
    EXPECT_EQ(service.getProperty("input.hop_count").type(), typeid(unsigned int));

    // Without a port a cancellation is recorded and reported.
    EXPECT_THROW(service.cancel(), ServicePortNotSetException);
    EXPECT_TRUE(service.isCanceled());
}

TEST(ServiceTest, WriteCompletePauseEndsOnCancellation)
{
    auto port = std::make_shared<ServicePort>();
    Service service(port);
    // Without a cancellation the pause runs out and returns normally. The clock starts after it,
    // so just the interrupted pause is measured.
    service.waitWriteComplete();

    const auto started = Clock::now();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        service.cancel();
    });
    EXPECT_THROW(service.waitWriteComplete(), OperationCancelledException);
    // EXPECT_THROW swallows the exception, so this join is reached; destroying a thread that is
    // still joinable would terminate the program.
    canceller.join();
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(450));
    EXPECT_TRUE(port->isCancelRequested());
}

TEST(ServiceTest, FirstRunOnAnIdlePortForgetsAnEarlierCancellation)
{
    auto port = std::make_shared<ServicePort>();
    port->cancel();
    Service service(port);
    service.setRunFunction([](Service& self, utility::PropertyCollection&) {
        // The sleep is the probe for a pending cancellation: in the two tests below the same call
        // makes the run fail with the cancellation error. Here it must pass, since the run began
        // on an idle port.
        self.getServicePort().sleep(1);
        return true;
    });
    EXPECT_TRUE(service.run());
    EXPECT_FALSE(port->isCancelRequested());
}

TEST(ServiceTest, NestedRunKeepsTheCancellation)
{
    auto port = std::make_shared<ServicePort>();
    Service outer(port);
    int innerCode = 0;
    outer.setRunFunction([&](Service& self, utility::PropertyCollection&) {
        // Cancelled while the outer run is in progress. The inner service is a copy and shares the
        // port, so its run starts on a busy port and must not clear the request.
        self.getServicePort().cancel();
        Service inner(self);
        inner.setRunFunction([](Service& s, utility::PropertyCollection&) {
            s.getServicePort().sleep(1);
            return true;
        });
        try
        {
            inner.run();
        }
        catch (const Poco::Exception& e)
        {
            innerCode = e.code();
        }
        return true;
    });
    EXPECT_TRUE(outer.run());
    // 8195 is the code of OperationCancelledException; a 0 would mean that the inner run had wiped
    // the cancellation and completed.
    EXPECT_EQ(innerCode, 8195);
}

TEST(ServiceTest, ConcurrentRunKeepsTheCancellation)
{
    auto port = std::make_shared<ServicePort>();
    // Guards started and release, which the runner thread and the main thread hand to each other
    // through the condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool release = false;

    Service first(port);
    first.setRunFunction([&](Service&, utility::PropertyCollection&) {
        std::unique_lock<std::mutex> lock(mutex);
        started = true;
        changed.notify_all();
        // Waiting gives up the lock, which lets the main thread see started and later set release.
        // The five-second limit keeps the first run from blocking forever if release never comes.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
        return true;
    });
    std::thread runner([&] { first.run(); });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return started; }));
    }
    // Has to come after started is seen: a cancellation made before the first run began would be
    // forgotten, as on any idle port.
    port->cancel();
    Service second(port);
    second.setRunFunction([](Service& s, utility::PropertyCollection&) {
        s.getServicePort().sleep(1);
        return true;
    });
    EXPECT_THROW(second.run(), OperationCancelledException);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    runner.join();
    // The end of the first run does not clear the request either.
    EXPECT_TRUE(port->isCancelRequested());
}
