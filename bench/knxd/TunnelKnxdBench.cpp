// Tunnelled group writes to knxd: each send waits for its TUNNELLING_ACK and L_Data.con, as the
// port does. Three runs of 5 s, each against a fresh knxd without routing (with routing on, knxd
// queues every frame it routes without bound and slows down run by run). knxd runs in a network
// namespace of its own, joined to one this program enters first, as in the knxd tests; where
// that cannot be done the case is skipped with the reason.

#include "access/core/KnxPacket.h"
#include "access/ip/tunneling/TunnelingPort.h"

#include "support/KnxdNamespace.h"

#include <Poco/Exception.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace tarvo;
using test::KnxdNamespace;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto RunLength = std::chrono::seconds(5);
constexpr int Runs = 3;

/// An L_Data.req of a GroupValue_Write 1 to 1/0/1; knxd puts in the tunnel's address.
const std::vector<std::uint8_t> GroupWrite = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x81};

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
    std::string why;
    if (!KnxdNamespace::enterOwnNetworkNamespace(&why))
    {
        state.SkipWithError(("knxd peer not available: " + why).c_str());
        return;
    }
    KnxdNamespace peer(1, KnxdNamespace::Routing::Off);
    if (!peer.running())
    {
        state.SkipWithError(("knxd peer not available: " + peer.why()).c_str());
        return;
    }
    access::TunnelingPort port;
    port.setIpAddress(peer.serverAddress());
    port.setNetworkInterface(peer.localAddress());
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
