// Tunnelled group writes to knxd.
// - The rate: each send waits for its TUNNELLING_ACK and L_Data.con, as the port does; 3000 writes
//   against a fresh knxd without routing (with routing on, knxd queues every frame it routes
//   without bound and slows down run by run), beside a minimal client on a plain UDP socket doing
//   the same exchange against a fresh knxd of its own.
// - The latency from a write to its routed indication at the routing port on this side of the
//   link: 200 writes 10 ms apart, each to a group of its own, against a knxd that reads an ini
//   file pacing routed frames at 1 ms each (its own pace is about 17 ms).
// knxd runs in a network namespace of its own, joined to one this program enters first, as in
// the knxd tests; where that cannot be done the case is skipped with the reason.

#include "access/core/KnxPacket.h"
#include "access/ip/routing/RoutingPort.h"
#include "access/ip/tunneling/TunnelingPort.h"

#include "support/BenchCase.h"
#include "support/KnxdNamespace.h"
#include "support/MinimalTunnelClient.h"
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

/// The writes of one run, each against a fresh knxd.
constexpr benchmark::IterationCount GroupWrites = 3000;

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

/// The writes of one run and the time each took, in µs.
class WriteTimes
{
public:
    explicit WriteTimes(std::size_t count) : _micros(count) {}

    template <class Write>
    void time(std::size_t index, const Write& write)
    {
        const auto start = Clock::now();
        write();
        _micros[index] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        ++_count;
    }

    void report(benchmark::State& state) const
    {
        state.counters["median_us"] = bench::percentile(_micros, _count, 0.5);
        state.counters["p99_us"] = bench::percentile(_micros, _count, 0.99);
        double total = 0;
        for (std::size_t i = 0; i < _count; ++i)
            total += _micros[i];
        state.counters["writes_per_s"] = total > 0 ? static_cast<double>(_count) * 1e6 / total : 0;
    }

private:
    std::vector<double> _micros;
    std::size_t _count = 0;
};

void tunnelledGroupWrites(benchmark::State& state)
{
    const auto peer = startPeer(state, KnxdNamespace::Routing::Off);
    if (!peer)
        return;
    access::TunnelingPort port;
    port.setIpAddress(peer->serverAddress());
    port.setNetworkInterface(peer->localAddress());
    WriteTimes times(static_cast<std::size_t>(state.max_iterations));
    try
    {
        port.open();
        std::size_t i = 0;
        for (auto _ : state)
            times.time(i++, [&] { port.send(std::make_shared<access::KnxPacket>(GroupWrite)); });
        port.close();
    }
    catch (const Poco::Exception& e)
    {
        state.SkipWithError(("tunnelled write failed: " + e.displayText()).c_str());
        return;
    }
    times.report(state);
}

/// The floor of the same writes: a plain UDP socket on one thread, each write a
/// TUNNELLING_REQUEST, its TUNNELLING_ACK, then the L_Data.con and its TUNNELLING_ACK.
void tunnelledGroupWritesReference(benchmark::State& state)
{
    const auto peer = startPeer(state, KnxdNamespace::Routing::Off);
    if (!peer)
        return;
    WriteTimes times(static_cast<std::size_t>(state.max_iterations));
    try
    {
        bench::MinimalTunnelClient client(bench::MinimalTunnelClient::Transport::Udp, peer->serverAddress(),
                                          KnxdNamespace::Port, peer->localAddress());
        client.connect();
        std::size_t i = 0;
        for (auto _ : state)
            times.time(i++, [&] { client.exchange(GroupWrite); });
        client.disconnect();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError((std::string("minimal client failed: ") + e.what()).c_str());
        return;
    }
    times.report(state);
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

/// Writes/s at least 0.8 of the minimal client's (its time per write at most 1.25 of the
/// client's), and a p99 below 4 times the median.
[[maybe_unused]] const bool registered = bench::BenchCase::add(
    {"knxd/tunnelled_group_writes", tunnelledGroupWrites, tunnelledGroupWritesReference,
     {{"ratio", bench::Goal::AtMost, 1.25}, {"p99_us", bench::Goal::AtMost, 4, "median_us"}},
     {"writes_per_s", "median_us", "p99_us"},
     GroupWrites});

} // namespace
