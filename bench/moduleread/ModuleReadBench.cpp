// The network road as a host sees it, against the KNXnet/IP simulator of knxnetip-sim (the same
// server, in this process) on 127.0.0.1:
// - moduleread/tcp and moduleread/udp: one whole read of a module through the C functions, as
//   examples/module_config does it (open the access port, make a service port, read the
//   configuration and the FDSK lock, release both). The simulator describes itself with core
//   version 2, so the port tunnels over TCP; for the UDP road it describes itself with core
//   version 1.
// - moduleread/property_co: one connection-oriented property read through the service port of an
//   open access port (over TCP).
// Each is timed per read and per request/answer pair: every request of the library that the
// server answers (description, connect, connection state, disconnect, tunnelling and
// device-management requests, feature reads), counted in the server's log. The reference is a
// minimal client on a plain socket that makes as many round trips against the same kind of
// server: a connect, tunnelled group writes each until its L_Data.con, a disconnect.
// The pause the receive worker must make after each CONNECT_RESPONSE (50 ms) is counted as
// "pauses_ns"; the goal bounds what is left beyond it at 4 times the reference.

#include "support/BenchCase.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/KnxNetIpSimulator.h"
#include "support/MinimalTunnelClient.h"

#include <tarvo_ap.h>
#include <tarvo_mc.h>
#include <tarvo_sp.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvo;
using test::FakeKnxNetIpServer;
using test::KnxNetIpSimulator;

namespace {

/// The pause of the receive worker after a CONNECT_RESPONSE.
constexpr double ConnectResponsePauseNs = 50e6;
constexpr benchmark::IterationCount Reads = 5;
constexpr benchmark::IterationCount PropertyReads = 20;
const std::string Host = "127.0.0.1";

/// The requests of a client that the server answers.
constexpr std::array<std::uint16_t, 9> AnsweredRequests = {
    0x0203, // DESCRIPTION_REQUEST
    0x020B, // SEARCH_REQUEST_EXTENDED
    0x0205, // CONNECT_REQUEST
    0x0207, // CONNECTIONSTATE_REQUEST
    0x0209, // DISCONNECT_REQUEST
    0x0310, // DEVICE_CONFIGURATION_REQUEST
    0x0420, // TUNNELLING_REQUEST
    0x0422, // TUNNELLING_FEATURE_GET
    0x0424, // TUNNELLING_FEATURE_SET
};

struct Traffic
{
    std::size_t pairs = 0;
    std::size_t connects = 0;
};

Traffic trafficOf(const FakeKnxNetIpServer& server)
{
    Traffic traffic;
    for (const std::uint16_t type : AnsweredRequests)
        traffic.pairs += server.received(type).size();
    traffic.connects = server.received(0x0205).size();
    return traffic;
}

/// The simulator with its module; over UDP it describes itself with core version 1.
std::unique_ptr<KnxNetIpSimulator> simulator(bool udp)
{
    KnxNetIpSimulator::Options options;
    options.device = "module";
    auto sim = std::make_unique<KnxNetIpSimulator>(options);
    if (udp)
        sim->server().configure([](FakeKnxNetIpServer::Script& script) {
            script.device.families = {{2, 1}, {3, 1}, {4, 1}};
        });
    return sim;
}

std::string serverText(const KnxNetIpSimulator& sim)
{
    return Host + ":" + std::to_string(sim.port());
}

/// examples/module_config's read, less the printing; false with the failing step in `why`.
bool readModule(const KnxNetIpSimulator& sim, std::string& why)
{
    std::uint8_t manufacturerId[MC_MANUFACTURER_ID_LENGTH];
    std::uint8_t manufacturerData[MC_MANUFACTURER_DATA_LENGTH];
    std::uint8_t orderInfo[MC_ORDER_INFO_LENGTH];
    std::uint8_t hardwareType[MC_HARDWARE_TYPE_LENGTH];
    std::uint8_t serialNumber[MC_SERIAL_NUMBER_LENGTH];
    mc_t config = {manufacturerId, manufacturerData, orderInfo, hardwareType, serialNumber, nullptr};
    bool locked = false;
    const std::int32_t ap = tarvo_ap_create();
    std::int32_t code = tarvo_ap_open_ip(ap, serverText(sim).c_str());
    if (code != 0)
        why = "tarvo_ap_open_ip " + std::to_string(code);
    else
    {
        const std::int32_t sp = tarvo_sp_create(ap);
        mc_set_sp(sp);
        mc_set_ind_addr(KnxNetIpSimulator::DefaultDeviceAddress);
        mc_set_auth_key(KnxNetIpSimulator::ModuleAuthorisationKey);
        if ((code = mc_read_config(&config)) != 0)
            why = "mc_read_config " + std::to_string(code);
        else if ((code = mc_read_fdsk_lock(&locked)) != 0)
            why = "mc_read_fdsk_lock " + std::to_string(code);
        mc_remove_sp();
        tarvo_sp_release(sp);
    }
    tarvo_ap_release(ap);
    return code == 0;
}

using Clock = std::chrono::steady_clock;

/// Sets the figures of a run of `reads` reads that made this traffic in `took`; the pauses are
/// the prescribed ones of one read.
void report(benchmark::State& state, const Traffic& traffic, std::size_t reads, Clock::duration took,
            double pausesNs)
{
    const double pairs = static_cast<double>(traffic.pairs) / static_cast<double>(reads);
    state.counters["pairs"] = pairs;
    state.counters["pauses_ns"] = pausesNs;
    state.counters["per_pair_us"] =
        traffic.pairs == 0 ? 0 : std::chrono::duration<double, std::micro>(took).count() / static_cast<double>(traffic.pairs);
}

template <bool Udp>
void moduleRead(benchmark::State& state)
{
    const auto sim = simulator(Udp);
    std::string why;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (!readModule(*sim, why))
        {
            state.SkipWithError(("module read failed: " + why).c_str());
            return;
        }
    }
    const auto took = Clock::now() - start;
    const Traffic traffic = trafficOf(sim->server());
    const auto reads = static_cast<std::size_t>(state.iterations());
    report(state, traffic, reads, took,
           ConnectResponsePauseNs * static_cast<double>(traffic.connects) / static_cast<double>(reads));
}

/// The round trips of one module read on that road, from one read against a simulator of its own.
std::size_t pairsOfRead(bool udp)
{
    static std::size_t pairs[2] = {0, 0};
    std::size_t& counted = pairs[udp ? 1 : 0];
    if (counted == 0)
    {
        const auto sim = simulator(udp);
        std::string why;
        if (!readModule(*sim, why))
            throw std::runtime_error("module read failed: " + why);
        counted = trafficOf(sim->server()).pairs;
    }
    return counted;
}

/// `pairs` round trips of the minimal client: a connect, group writes, a disconnect.
void minimalRoundTrips(const KnxNetIpSimulator& sim, bool udp, std::size_t pairs)
{
    using Client = bench::MinimalTunnelClient;
    Client client(udp ? Client::Transport::Udp : Client::Transport::Tcp, Host, sim.port());
    client.connect();
    const std::vector<std::uint8_t> groupWrite{0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x81};
    for (std::size_t i = 2; i < pairs; ++i)
        client.exchange(groupWrite);
    client.disconnect();
}

void roundTripsReference(benchmark::State& state, bool udp, std::size_t pairs)
{
    const auto sim = simulator(udp);
    const auto start = Clock::now();
    try
    {
        for (auto _ : state)
            minimalRoundTrips(*sim, udp, pairs);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError((std::string("minimal client failed: ") + e.what()).c_str());
        return;
    }
    const auto took = Clock::now() - start;
    report(state, trafficOf(sim->server()), static_cast<std::size_t>(state.iterations()), took, 0);
}

template <bool Udp>
void moduleReadReference(benchmark::State& state)
{
    std::size_t pairs = 0;
    try
    {
        pairs = pairsOfRead(Udp);
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
        return;
    }
    roundTripsReference(state, Udp, pairs);
}

/// One connection-oriented read of the module's serial number (device object, property 11)
/// through the service port of an open access port; false with the code in `why`.
bool readProperty(std::int32_t sp, std::string& why)
{
    std::uint8_t data[16];
    std::uint32_t length = sizeof data;
    const std::int32_t code =
        tarvo_sp_prop_value_read(sp, KnxNetIpSimulator::DefaultDeviceAddress, 0, 11, 1, 1, data, &length);
    if (code != 0)
        why = "tarvo_sp_prop_value_read " + std::to_string(code);
    return code == 0;
}

void propertyRead(benchmark::State& state)
{
    const auto sim = simulator(false);
    const std::int32_t ap = tarvo_ap_create();
    std::int32_t sp = -1;
    std::string why;
    if (tarvo_ap_open_ip(ap, serverText(*sim).c_str()) != 0 || (sp = tarvo_sp_create(ap)) < 0 ||
        tarvo_sp_set_co(sp, true) != 0 || !readProperty(sp, why))
    {
        state.SkipWithError(("property read could not start: " + why).c_str());
        tarvo_ap_release(ap);
        return;
    }
    sim->server().clearLog();
    const auto start = Clock::now();
    for (auto _ : state)
    {
        if (!readProperty(sp, why))
        {
            state.SkipWithError(("property read failed: " + why).c_str());
            break;
        }
    }
    const auto took = Clock::now() - start;
    const Traffic traffic = trafficOf(sim->server());
    tarvo_sp_release(sp);
    tarvo_ap_release(ap);
    report(state, traffic, static_cast<std::size_t>(state.iterations()), took, 0);
}

void propertyReadReference(benchmark::State& state)
{
    // The pairs of one read: the tunnel stays open, so the client's own connect and disconnect
    // are two of them.
    const auto sim = simulator(false);
    const std::int32_t ap = tarvo_ap_create();
    std::int32_t sp = -1;
    std::string why;
    std::size_t pairs = 0;
    if (tarvo_ap_open_ip(ap, serverText(*sim).c_str()) == 0 && (sp = tarvo_sp_create(ap)) >= 0 &&
        tarvo_sp_set_co(sp, true) == 0 && readProperty(sp, why))
    {
        sim->server().clearLog();
        if (readProperty(sp, why))
            pairs = trafficOf(sim->server()).pairs;
        tarvo_sp_release(sp);
    }
    tarvo_ap_release(ap);
    if (pairs == 0)
    {
        state.SkipWithError(("property read failed: " + why).c_str());
        return;
    }
    roundTripsReference(state, false, pairs);
}

bool registerCases()
{
    const std::vector<bench::Goal> goals = {{"ratio_beyond_pauses", bench::Goal::AtMost, 4}};
    const std::vector<std::string> shown = {"pairs", "per_pair_us", "pauses_ns"};
    bench::BenchCase::add({"moduleread/tcp", moduleRead<false>, moduleReadReference<false>, goals, shown, Reads});
    bench::BenchCase::add({"moduleread/udp", moduleRead<true>, moduleReadReference<true>, goals, shown, Reads});
    bench::BenchCase::add(
        {"moduleread/property_co", propertyRead, propertyReadReference, goals, shown, PropertyReads});
    return true;
}

const bool registered = registerCases();

} // namespace
