// Posting a log line to the delivery of a log callback: what the thread that logs pays for a
// line. Three cases: the line queued while the delivery's thread has not started (the queue's
// own cost; a fresh queue every 4096 lines, as many as it holds), the line dropped because the queue is
// full, and lines posted without pause while the delivery's thread hands them to a callback that
// does nothing with them (mostly dropped: the poster is the faster). Each reference does the same
// by hand: a copy of the line into a bounded queue of its own under one mutex, and for the last
// case a thread of its own that takes the lines out one at a time.

#include "support/AllocationCounter.h"
#include "support/AllocationScope.h"
#include "support/BenchCase.h"

#include "VanticLogDelivery.h"

#include <Poco/Formatter.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using tarvo::bench::AllocationScope;
using tarvo::bench::BenchCase;
using tarvo::bench::Goal;

namespace {

/// A formatted line as the default pattern makes it, 120 characters.
const std::string Line = "2026-12-16 05:47:12.345 I [tarvo.access.ip.tunneling.TunnelingPort] open(127.0.0.1:3671) "
                         "... tunnel channel 17 .......";

constexpr std::size_t Capacity = VanticLogDelivery::DefaultCapacity;

std::atomic<std::uint64_t> delivered{0};

void countLine(uint8_t, const char*)
{
    delivered.fetch_add(1, std::memory_order_relaxed);
}

std::shared_ptr<VanticLogDelivery> makeDelivery()
{
    return std::make_shared<VanticLogDelivery>(countLine, Poco::AutoPtr<Poco::Formatter>(), Capacity);
}

void endAndJoin(VanticLogDelivery& delivery)
{
    delivery.end();
    delivery.join(VanticLogDelivery::Clock::now() + std::chrono::seconds(10));
}

/// The same hand-over by hand: a copy of the line into a bounded queue under one mutex, taken out
/// by a thread of its own once started.
class PlainQueue
{
public:
    PlainQueue() = default;
    PlainQueue(const PlainQueue&) = delete;
    PlainQueue& operator=(const PlainQueue&) = delete;
    ~PlainQueue()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _ending = true;
        }
        _posted.notify_one();
        if (_thread.joinable())
            _thread.join();
    }

    void start()
    {
        _thread = std::thread([this] { run(); });
    }

    void post(const std::string& text)
    {
        std::string copy(text);
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_lines.size() == Capacity)
                return;
            _lines.push_back(std::move(copy));
        }
        _posted.notify_one();
    }

private:
    void run()
    {
        for (;;)
        {
            std::string line;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _posted.wait(lock, [this] { return !_lines.empty() || _ending; });
                if (_lines.empty())
                    return;
                line.swap(_lines.front());
                _lines.pop_front();
            }
            countLine(6, line.c_str());
        }
    }

    std::mutex _mutex;
    std::condition_variable _posted;
    std::deque<std::string> _lines;
    bool _ending = false;
    std::thread _thread;
};

/// Posts one line an iteration into a queue of its own that never runs full: a fresh one (made
/// while the timing is paused, its allocations not counted) every Capacity lines.
template <typename Queue, typename Make, typename Post>
void postIntoFreshQueues(benchmark::State& state, Make make, Post post)
{
    std::unique_ptr<Queue> queue;
    std::size_t posted = Capacity;
    std::uint64_t allocations = 0;
    for (auto _ : state)
    {
        if (posted == Capacity)
        {
            state.PauseTiming();
            queue = make();
            posted = 0;
            state.ResumeTiming();
        }
        const std::uint64_t before = tarvo::bench::AllocationCounter::count();
        post(*queue);
        allocations += tarvo::bench::AllocationCounter::count() - before;
        ++posted;
    }
    queue.reset();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

/// A delivery of its own for the queued case: never started, so the lines stay queued.
struct UnstartedDelivery
{
    std::shared_ptr<VanticLogDelivery> delivery = makeDelivery();
};

void postQueued(benchmark::State& state)
{
    postIntoFreshQueues<UnstartedDelivery>(
        state, [] { return std::make_unique<UnstartedDelivery>(); },
        [](UnstartedDelivery& queue) { queue.delivery->post(6, Line); });
}

void postQueuedReference(benchmark::State& state)
{
    postIntoFreshQueues<PlainQueue>(
        state, [] { return std::make_unique<PlainQueue>(); }, [](PlainQueue& queue) { queue.post(Line); });
}

void postDropped(benchmark::State& state)
{
    const auto delivery = makeDelivery();
    for (std::size_t i = 0; i < Capacity; ++i)
        delivery->post(6, Line);
    {
        AllocationScope allocations(state);
        for (auto _ : state)
            delivery->post(6, Line);
    }
}

void postDroppedReference(benchmark::State& state)
{
    PlainQueue queue;
    for (std::size_t i = 0; i < Capacity; ++i)
        queue.post(Line);
    {
        AllocationScope allocations(state);
        for (auto _ : state)
            queue.post(Line);
    }
}

void setDeliveredShare(benchmark::State& state, std::uint64_t before)
{
    const auto lines = static_cast<double>(state.iterations());
    state.counters["delivered_share"] = lines > 0 ? static_cast<double>(delivered.load() - before) / lines : 0.0;
}

void postDelivered(benchmark::State& state)
{
    const auto delivery = makeDelivery();
    delivery->start();
    const std::uint64_t before = delivered.load();
    {
        AllocationScope allocations(state);
        for (auto _ : state)
            delivery->post(6, Line);
    }
    endAndJoin(*delivery);
    setDeliveredShare(state, before);
}

void postDeliveredReference(benchmark::State& state)
{
    const std::uint64_t before = delivered.load();
    {
        PlainQueue queue;
        queue.start();
        AllocationScope allocations(state);
        for (auto _ : state)
            queue.post(Line);
    }
    setDeliveredShare(state, before);
}

bool registerCases()
{
    BenchCase::add({"logdelivery/post/queued", postQueued, postQueuedReference,
                    {{"allocs", Goal::AtMost, 1}, {"ratio", Goal::AtMost, 2}}, {}});
    BenchCase::add({"logdelivery/post/dropped", postDropped, postDroppedReference,
                    {{"allocs", Goal::AtMost, 1}, {"ratio", Goal::AtMost, 2}}, {}});
    BenchCase::add({"logdelivery/post/delivered", postDelivered, postDeliveredReference,
                    {{"ratio", Goal::AtMost, 2}}, {"delivered_share"}});
    return true;
}

const bool registered = registerCases();

} // namespace
