// Tunnelled group writes to knxd.
// - The rate: each send waits for its TUNNELLING_ACK and L_Data.con, as the port does. Three runs
//   of 5 s, each against a fresh knxd without routing (with routing on, knxd queues every frame it
//   routes without bound and slows down run by run).
// - The latency from a write to its routed indication at the routing port on this side of the
//   link: 200 writes 10 ms apart, each to a group of its own, against a knxd that reads an ini
//   file pacing routed frames at 1 ms each (its own pace is about 17 ms).
// knxd runs in a network namespace of its own, joined to one this program enters first, as in
// the knxd tests; where that cannot be done the case is skipped with the reason.

#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"

#include "support/KnxdNamespace.h"
#include "support/Percentile.h"

#include <Poco/Exception.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tarvo;
using test::KnxdNamespace;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto RunLength = std::chrono::seconds(5);
constexpr int Runs = 3;

constexpr std::size_t LatencyWrites = 200;
constexpr auto WriteSpacing = std::chrono::milliseconds(10);
/// How long the last routed indications may take to arrive.
constexpr auto ArrivalLimit = std::chrono::seconds(2);
/// The latency writes go to 1/3/0 and on, one group each; the warm-up write to 1/2/255.
constexpr std::uint16_t FirstLatencyGroup = 0x0B00;
constexpr std::uint16_t WarmUpGroup = 0x0AFF;

/// An L_Data.req of a GroupValue_Write 1 to `destination`; knxd puts in the tunnel's address.
std::vector<std::uint8_t> groupWrite(std::uint16_t destination)
{
    return {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, static_cast<std::uint8_t>(destination >> 8),
            static_cast<std::uint8_t>(destination & 0xFF), 0x01, 0x00, 0x81};
}

const std::vector<std::uint8_t> GroupWrite = groupWrite(0x0801); // 1/0/1

/// Enters the program's own network namespace and starts knxd; null, the case skipped with the
/// reason, where knxd cannot run.
std::unique_ptr<KnxdNamespace> startPeer(benchmark::State& state, KnxdNamespace::Routing routing,
                                         KnxdNamespace::Settings settings = KnxdNamespace::Settings::CommandLine)
{
    std::string why;
    if (!KnxdNamespace::enterOwnNetworkNamespace(&why))
    {
        state.SkipWithError(("knxd peer not available: " + why).c_str());
        return nullptr;
    }
    auto peer = std::make_unique<KnxdNamespace>(1, routing, settings);
    if (!peer->running())
    {
        state.SkipWithError(("knxd peer not available: " + peer->why()).c_str());
        return nullptr;
    }
    return peer;
}

/// The writes per second of the runs so far; after the last one the median and the range.
void reportRun(double writesPerSecond)
{
    static std::vector<double> runs;
    runs.push_back(writesPerSecond);
    if (runs.size() != Runs)
        return;
    std::sort(runs.begin(), runs.end());
    fmt::print("Tunnelled group writes to knxd (each confirmed): median {:.0f}/s, range {:.0f} to {:.0f}/s "
               "({} runs of {} s, a fresh knxd without -R each)\n",
               runs[Runs / 2], runs.front(), runs.back(), Runs, RunLength.count());
    runs.clear();
}

void tunnelledGroupWrites(benchmark::State& state)
{
    const auto peer = startPeer(state, KnxdNamespace::Routing::Off);
    if (!peer)
        return;
    access::TunnelingPort port;
    port.setIpAddress(peer->serverAddress());
    port.setNetworkInterface(peer->localAddress());
    std::int64_t writes = 0;
    std::chrono::duration<double> took{0};
    try
    {
        port.open();
        for (auto _ : state)
        {
            const auto start = Clock::now();
            const auto end = start + RunLength;
            while (Clock::now() < end)
            {
                port.send(std::make_shared<access::KnxPacket>(GroupWrite));
                ++writes;
            }
            took = Clock::now() - start;
        }
        port.close();
    }
    catch (const Poco::Exception& e)
    {
        state.SkipWithError(("tunnelled write failed: " + e.displayText()).c_str());
        return;
    }
    const double perSecond = static_cast<double>(writes) / took.count();
    state.counters["writes_per_s"] = perSecond;
    reportRun(perSecond);
}

/// When each latency write was sent and when its routed indication reached the routing port's
/// queue reader, a thread of its own that runs while the object lives.
class RoutedArrivals
{
public:
    explicit RoutedArrivals(access::RoutingPort& routing)
        : _routing(routing)
        , _sent(LatencyWrites)
        , _arrived(LatencyWrites)
        , _reader([this] { read(); })
    {
    }

    ~RoutedArrivals()
    {
        _stop = true;
        _reader.join();
    }

    RoutedArrivals(const RoutedArrivals&) = delete;
    RoutedArrivals& operator=(const RoutedArrivals&) = delete;

    void sent(std::size_t index)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _sent[index] = Clock::now();
    }

    /// Waits, at most ArrivalLimit, until every write has arrived; false when some did not.
    bool waitAll() const
    {
        const auto end = Clock::now() + ArrivalLimit;
        while (_count < LatencyWrites && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return _count == LatencyWrites;
    }

    /// The latencies, in µs, of the writes that arrived.
    std::vector<double> latencies() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<double> microseconds;
        for (std::size_t i = 0; i < LatencyWrites; ++i)
        {
            if (_arrived[i] != Clock::time_point())
                microseconds.push_back(std::chrono::duration<double, std::micro>(_arrived[i] - _sent[i]).count());
        }
        return microseconds;
    }

private:
    void read()
    {
        while (!_stop)
        {
            std::shared_ptr<connector::Packet> packet;
            try
            {
                packet = _routing.waitReceive(100);
            }
            catch (const Poco::TimeoutException&)
            {
                continue;
            }
            const auto now = Clock::now();
            const auto telegram = access::KnxPacket::convert(packet);
            if (!telegram)
                continue;
            const std::vector<std::uint8_t>& bytes = telegram->getBuffer();
            if (bytes.size() < 8 || bytes[0] != 0x29)
                continue;
            const std::size_t index = static_cast<std::size_t>((bytes[6] << 8) | bytes[7]) - FirstLatencyGroup;
            std::lock_guard<std::mutex> lock(_mutex);
            if (index < LatencyWrites && _arrived[index] == Clock::time_point())
            {
                _arrived[index] = now;
                ++_count;
            }
        }
    }

    access::RoutingPort& _routing;
    mutable std::mutex _mutex;
    std::vector<Clock::time_point> _sent;
    std::vector<Clock::time_point> _arrived;
    std::atomic<std::size_t> _count{0};
    std::atomic<bool> _stop{false};
    std::thread _reader;
};

void tunnelToRoutingLatency(benchmark::State& state)
{
    const auto peer = startPeer(state, KnxdNamespace::Routing::On, KnxdNamespace::Settings::IniFile);
    if (!peer)
        return;
    access::RoutingPort routing;
    routing.enableRxQueue(true);
    access::TunnelingPort tunnel;
    tunnel.setIpAddress(peer->serverAddress());
    tunnel.setNetworkInterface(peer->localAddress());
    std::vector<double> latencies;
    try
    {
        routing.open("224.0.23.12", peer->localAddress());
        tunnel.open();
        RoutedArrivals arrivals(routing);
        // One write first, not counted: knxd's first routed frame and the reader's first wake-up.
        tunnel.send(std::make_shared<access::KnxPacket>(groupWrite(WarmUpGroup)));
        std::this_thread::sleep_for(WriteSpacing);
        for (auto _ : state)
        {
            const auto start = Clock::now();
            for (std::size_t i = 0; i < LatencyWrites; ++i)
            {
                std::this_thread::sleep_until(start + i * WriteSpacing);
                const auto group = static_cast<std::uint16_t>(FirstLatencyGroup + i);
                auto packet = std::make_shared<access::KnxPacket>(groupWrite(group));
                arrivals.sent(i);
                tunnel.send(std::move(packet));
            }
            arrivals.waitAll();
        }
        latencies = arrivals.latencies();
        tunnel.close();
        routing.close();
    }
    catch (const Poco::Exception& e)
    {
        state.SkipWithError(("tunnelled write failed: " + e.displayText()).c_str());
        return;
    }
    const double median = bench::percentile(latencies, latencies.size(), 0.5);
    const double p99 = bench::percentile(latencies, latencies.size(), 0.99);
    state.counters["median_us"] = median;
    state.counters["p99_us"] = p99;
    state.counters["arrived"] = static_cast<double>(latencies.size());
    fmt::print("Tunnelled write to its routed indication at the routing port: median {:.0f} µs, p99 {:.0f} µs "
               "({} of {} writes {} ms apart arrived; knxd from an ini file, pace 1 ms a frame)\n",
               median, p99, latencies.size(), LatencyWrites, WriteSpacing.count());
    if (latencies.size() != LatencyWrites)
        state.SkipWithError("not every routed indication arrived");
}

[[maybe_unused]] const auto latencyRegistered =
    benchmark::RegisterBenchmark("knxd/tunnel_to_routing_latency", tunnelToRoutingLatency)
        ->Iterations(1)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

[[maybe_unused]] const auto registered = benchmark::RegisterBenchmark("knxd/tunnelled_group_writes", tunnelledGroupWrites)
                            ->Iterations(1)
                            ->Repetitions(Runs)
                            ->Unit(benchmark::kSecond)
                            ->UseRealTime()
                            ->ComputeStatistics("min",
                                                [](const std::vector<double>& v) {
                                                    return *std::min_element(v.begin(), v.end());
                                                })
                            ->ComputeStatistics("max", [](const std::vector<double>& v) {
                                return *std::max_element(v.begin(), v.end());
                            });

} // namespace
