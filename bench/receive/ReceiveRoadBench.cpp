// The receive road: a KnxPacket through QueueConnector::routeRx to the reader thread of one
// registered queue and to one slot on the connector's notification worker.

#include "support/AllocationScope.h"
#include "support/BenchCase.h"
#include "support/Percentile.h"

#include "access/core/KnxPacket.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/QueueConnector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tarvo;
using bench::AllocationScope;
using bench::BenchCase;
using bench::Goal;
using bench::percentile;

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::uint8_t> GroupWriteIndication = {0x29, 0x00, 0xBC, 0xE0, 0x11, 0x01,
                                                        0x0A, 0x03, 0x03, 0x00, 0x80, 0x0C};

constexpr std::int64_t LatencyPackets = 20000;
constexpr std::int64_t ThroughputPackets = 200000;
// Packets in flight at most while measuring throughput: below the notification worker's
// queue-level step (25), so that the figure is the flow, not the backlog warnings.
constexpr std::uint64_t Window = 16;

std::int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

/// What arrives at the two ends of a road: counts, and with one packet in flight at a time the
/// latency of each from the moment it was routed.
class Arrivals
{
public:
    explicit Arrivals(std::size_t capacity)
        : reader_(capacity)
        , slot_(capacity)
    {
    }

    void markRouted() { routedAt_.store(nowNanoseconds(), std::memory_order_release); }
    /// Forgets what arrived so far; only while nothing is in flight.
    void restart()
    {
        readerCount_.store(0);
        slotCount_.store(0);
    }
    void atReader() { record(readerCount_, reader_); }
    void atSlot() { record(slotCount_, slot_); }

    std::uint64_t delivered() const
    {
        return std::min(readerCount_.load(std::memory_order_acquire), slotCount_.load(std::memory_order_acquire));
    }

    /// Spins until both ends have seen count packets; false when that takes longer than 5 s.
    bool waitDelivered(std::uint64_t count) const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (unsigned spins = 0; delivered() < count; ++spins)
        {
            if ((spins & 0xFFu) == 0 && Clock::now() > deadline)
                return false;
        }
        return true;
    }

    void report(benchmark::State& state) const
    {
        const std::size_t n = std::min<std::size_t>(readerCount_.load(), reader_.size());
        const std::size_t m = std::min<std::size_t>(slotCount_.load(), slot_.size());
        state.counters["reader_median_us"] = percentile(reader_, n, 0.5);
        state.counters["reader_p99_us"] = percentile(reader_, n, 0.99);
        state.counters["slot_median_us"] = percentile(slot_, m, 0.5);
        state.counters["slot_p99_us"] = percentile(slot_, m, 0.99);
    }

private:
    void record(std::atomic<std::uint64_t>& count, std::vector<double>& latencies)
    {
        const std::int64_t now = nowNanoseconds();
        const std::uint64_t n = count.load(std::memory_order_relaxed);
        if (n < latencies.size())
            latencies[n] = static_cast<double>(now - routedAt_.load(std::memory_order_acquire)) / 1000.0;
        count.store(n + 1, std::memory_order_release);
    }

    std::atomic<std::int64_t> routedAt_{0};
    std::atomic<std::uint64_t> readerCount_{0};
    std::atomic<std::uint64_t> slotCount_{0};
    std::vector<double> reader_;
    std::vector<double> slot_;
};

/// A connector with signals on and no device: packets enter through routeRx.
class RoadConnector : public connector::QueueConnector
{
public:
    RoadConnector() { enableSignals(true); }
    ~RoadConnector() override { stopWorkers(); }
};

/// The library's road: one registered queue read by a thread of its own, one slot on the
/// received-packet signal.
class LibraryRoad
{
public:
    explicit LibraryRoad(Arrivals& arrivals)
        : arrivals_(arrivals)
    {
        slot_ = connector_.getPacketSignalRx().connect([this](std::shared_ptr<connector::Packet>) { arrivals_.atSlot(); });
        connector_.addQueue(&queue_);
        reader_ = std::thread([this] {
            while (!stop_.load())
            {
                if (connector_.waitQueue(&queue_, 20, false))
                    arrivals_.atReader();
            }
        });
    }

    ~LibraryRoad()
    {
        stop_.store(true);
        reader_.join();
        connector_.removeQueue(&queue_);
    }

    void route()
    {
        auto packet = std::make_shared<access::KnxPacket>(GroupWriteIndication);
        arrivals_.markRouted();
        connector_.routeRx(std::move(packet));
    }

private:
    Arrivals& arrivals_;
    RoadConnector connector_;
    connector::PacketNotificationQueue queue_;
    boost::signals2::scoped_connection slot_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

/// A plain hand-over: a mutex, a condition variable and a deque, woken after the unlock.
class PlainQueue
{
public:
    using Item = std::shared_ptr<const std::vector<std::uint8_t>>;

    void push(Item item)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }

    Item wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_for(lock, timeout, [this] { return !items_.empty(); }))
            return {};
        Item item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Item> items_;
};

/// The hand-written floor of the same work: the packet bytes to a reader thread and to a
/// worker thread that calls one slot.
class PlainRoad
{
public:
    explicit PlainRoad(Arrivals& arrivals)
        : arrivals_(arrivals)
        , slot_([this](const PlainQueue::Item&) { arrivals_.atSlot(); })
    {
        reader_ = std::thread([this] { consume(readerQueue_, [this](const PlainQueue::Item&) { arrivals_.atReader(); }); });
        worker_ = std::thread([this] { consume(workerQueue_, slot_); });
    }

    ~PlainRoad()
    {
        stop_.store(true);
        reader_.join();
        worker_.join();
    }

    void route()
    {
        auto packet = std::make_shared<const std::vector<std::uint8_t>>(GroupWriteIndication);
        arrivals_.markRouted();
        readerQueue_.push(packet);
        workerQueue_.push(std::move(packet));
    }

private:
    template <class Handle>
    void consume(PlainQueue& queue, const Handle& handle)
    {
        while (!stop_.load())
        {
            if (auto item = queue.wait(std::chrono::milliseconds(20)))
                handle(item);
        }
    }

    Arrivals& arrivals_;
    std::function<void(const PlainQueue::Item&)> slot_;
    PlainQueue readerQueue_;
    PlainQueue workerQueue_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::thread worker_;
};

constexpr std::uint64_t WarmUpPackets = 64;

// A first few packets before anything counts: the road's queues and workers take their room.
template <class Road>
bool warmUp(Road& road, Arrivals& arrivals, std::uint64_t& routed)
{
    for (std::uint64_t i = 0; i < WarmUpPackets; ++i)
    {
        road.route();
        if (!arrivals.waitDelivered(++routed))
            return false;
    }
    return true;
}

template <class Road>
void latency(benchmark::State& state)
{
    Arrivals arrivals(static_cast<std::size_t>(state.max_iterations + WarmUpPackets));
    Road road(arrivals);
    std::uint64_t routed = 0;
    if (!warmUp(road, arrivals, routed))
        state.SkipWithError("a packet did not arrive at both ends");
    arrivals.restart();
    routed = 0;
    AllocationScope allocations(state);
    for (auto _ : state)
    {
        road.route();
        if (!arrivals.waitDelivered(++routed))
        {
            state.SkipWithError("a packet did not arrive at both ends");
            break;
        }
    }
    arrivals.report(state);
}

template <class Road>
void throughput(benchmark::State& state)
{
    Arrivals arrivals(0);
    Road road(arrivals);
    std::uint64_t routed = 0;
    if (!warmUp(road, arrivals, routed))
        state.SkipWithError("a packet did not arrive at both ends");
    const std::uint64_t warm = routed;
    const auto start = Clock::now();
    {
        AllocationScope allocations(state);
        for (auto _ : state)
        {
            if (routed - arrivals.delivered() >= Window && !arrivals.waitDelivered(routed - Window + 1))
            {
                state.SkipWithError("packets did not arrive at both ends");
                break;
            }
            road.route();
            ++routed;
        }
        if (!arrivals.waitDelivered(routed))
            state.SkipWithError("packets did not arrive at both ends");
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    state.counters["packets_per_s"] = static_cast<double>(routed - warm) / elapsed.count();
}

bool registerCases()
{
    BenchCase::add({"receive/latency", latency<LibraryRoad>, latency<PlainRoad>,
                    {{"reader_median_us", Goal::AtMost, 10}, {"slot_median_us", Goal::AtMost, 10}},
                    {"reader_median_us", "reader_p99_us", "slot_median_us", "slot_p99_us"},
                    LatencyPackets});
    BenchCase::add({"receive/throughput", throughput<LibraryRoad>, throughput<PlainRoad>,
                    {{"packets_per_s", Goal::AtLeast, 200000}, {"allocs", Goal::AtMost, 4}},
                    {"packets_per_s"},
                    ThroughputPackets});
    return true;
}

const bool registered = registerCases();

} // namespace
