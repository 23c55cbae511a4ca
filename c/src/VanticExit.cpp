#include "VanticExit.h"

#include "VanticAccessHolder.h"
#include "VanticServicePortHolder.h"
#include "utility/Lasting.h"

#include <Poco/Logger.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// How long the end of the process waits for calls and handlers to let go of their ports: a
/// short call or handler that is just running does not keep its port open, and one that waits
/// for a protocol time-out does not keep the process from ending.
constexpr long SettleMilliseconds = 250;

/// The process that registered the exit step. A child forked from it inherits the registration
/// and the registries, but none of the library's threads: its ports are the parent's
/// connections, and a close there would disconnect them and then wait for threads that the child
/// does not have.
std::atomic<pid_t> arrangedIn{0};

struct IdleSteps
{
    std::mutex mutex;
    std::vector<std::function<void()>> steps;
};

IdleSteps& idleSteps()
{
    static IdleSteps& steps = tarvo::utility::lasting(std::make_unique<IdleSteps>());
    return steps;
}

/// A share of every logger that exists now, kept: the loggers, their channels and outputs
/// outlive the release of the logger map at the end of the runtime.
void keepLoggers()
{
    static auto& kept = tarvo::utility::lasting(std::make_unique<std::vector<Poco::Logger::Ptr>>());
    std::vector<std::string> names;
    Poco::Logger::names(names);
    for (const std::string& name : names)
    {
        if (Poco::Logger::Ptr logger = Poco::Logger::has(name))
            kept.push_back(std::move(logger));
    }
}

void runIdleSteps()
{
    std::vector<std::function<void()>> steps;
    {
        std::lock_guard<std::mutex> lock(idleSteps().mutex);
        steps = idleSteps().steps;
    }
    for (const auto& step : steps)
    {
        try
        {
            step();
        }
        catch (...)
        {
        }
    }
}

/// Whether the library becomes idle within SettleMilliseconds.
bool settles()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SettleMilliseconds);
    while (!VanticExit::idle())
    {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void atExit() noexcept
{
    // Whatever fails here, the process ends all the same.
    try
    {
        if (getpid() == arrangedIn.load() && settles())
        {
            // The service ports first: each stops its kernel manager on an access port still open.
            VanticServicePortHolder::instance().endAtExit();
            VanticAccessHolder::instance().endAtExit();
            runIdleSteps();
        }
    }
    catch (...)
    {
    }
    // Last, so that the loggers that the closes made are kept too; in a forked child as well, so
    // that the end of its runtime destroys no channel of the parent's outputs there.
    try
    {
        keepLoggers();
    }
    catch (...)
    {
    }
}

} // namespace

void VanticExit::arrange()
{
    static const bool arranged = [] {
        arrangedIn = getpid();
        return std::atexit(atExit) == 0;
    }();
    (void)arranged;
}

void VanticExit::whenIdle(std::function<void()> step)
{
    {
        std::lock_guard<std::mutex> lock(idleSteps().mutex);
        idleSteps().steps.push_back(std::move(step));
    }
    arrange();
}

bool VanticExit::idle()
{
    return !VanticServicePortHolder::instance().inUse() && !VanticAccessHolder::instance().inUse();
}
