#pragma once

#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvo::test {

constexpr std::uint16_t kMemoryRead = SimulatedApplicationDevice::MemoryRead;
constexpr std::uint16_t kMemoryResponse = SimulatedApplicationDevice::MemoryResponse;
constexpr std::uint16_t kMemoryWrite = SimulatedApplicationDevice::MemoryWrite;
constexpr std::uint16_t kUserMemoryRead = SimulatedApplicationDevice::UserMemoryRead;
constexpr std::uint16_t kUserMemoryResponse = SimulatedApplicationDevice::UserMemoryResponse;
constexpr std::uint16_t kUserMemoryWrite = SimulatedApplicationDevice::UserMemoryWrite;
constexpr std::uint16_t kExtendedRead = SimulatedApplicationDevice::MemoryExtendedRead;
constexpr std::uint16_t kExtendedReadResponse = SimulatedApplicationDevice::MemoryExtendedReadResponse;
constexpr std::uint16_t kExtendedWrite = SimulatedApplicationDevice::MemoryExtendedWrite;

const Bytes kEarlier{0xEE};
const Outcome kDenied{typeid(services::NegativeResponseException), 8206, " (e.g. Memory access denied)"};

inline Outcome deviceError(std::string message)
{
    return {typeid(services::DeviceErrorException), 8198, std::move(message)};
}

/// `count` octets counting up from `first`.
inline Bytes countingFrom(unsigned int first, unsigned int count)
{
    Bytes bytes;
    for (unsigned int i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    return bytes;
}

/// What the memories hold in every test: octets counting up from 01 at 0x1000 (0x200 of them,
/// also reached by the extended services), from 0xC0 at 0xFFC0 up to the top of the 16-bit
/// memory and on from 0x10000, from 0x10 at 0xFFFC0 and from 0x80 at 0x012340 (both 0x40),
/// 0x10 more at the top of the 24-bit space; user memory from 0x41 at 0x12340 and from 0x61 at
/// 0x10000 and 0xFFFE0 (0x20 each).
inline void fillMemory(SimulatedApplicationDevice& device)
{
    device.memory.set(0x1000, countingFrom(1, 0x200));
    device.memory.set(0xFFC0, countingFrom(0xC0, 0x80));
    device.memory.set(0xFFFC0, countingFrom(0x10, 0x40));
    device.memory.set(0x012340, countingFrom(0x80, 0x40));
    device.memory.set(0xFFFFF0, countingFrom(0xA0, 0x10));
    device.userMemory.set(0x12340, countingFrom(0x41, 0x20));
    device.userMemory.set(0x10000, countingFrom(0x61, 0x20));
    device.userMemory.set(0xFFFE0, countingFrom(0x61, 0x20));
}

template <class S>
Script<S> noScript()
{
    return [](DeviceBench&, S&) {};
}

/// The answer `apdu` of the device to every request to it that begins with the TPDU octets
/// `prefix` (APCI octets, count and address as far as given), in place of its own; no answer
/// at all when `apdu` is empty.
inline void answerInstead(DeviceBench& b, const Bytes& prefix, const Bytes& apdu)
{
    std::vector<SimulatedRemoteDevices::Answer> answers;
    if (!apdu.empty())
        answers.push_back({answerFrom(kDevice, apdu)});
    b.bench.remote->script(SimulatedRemoteDevices::request(kDevice, prefix), answers);
}

/// One row of a service's table: its inputs and the device (over the table's own defaults),
/// what comes of them, "output.Data" afterwards and, for a write, what the memory holds at the
/// written area afterwards (empty: not looked at).
template <class S>
struct MemoryCase
{
    std::string what;
    Modes modes;
    Script<S> script;
    Outcome outcome;
    Bytes data;
    Bytes stored = {};
    /// Further checks of the outputs afterwards.
    Script<S> expect = Script<S>();
};

/// Whether the output view Out has "output.Data".
template <class Out, class = void>
struct HasData : std::false_type
{
};
template <class Out>
struct HasData<Out, std::void_t<decltype(std::declval<Out&>().getData())>> : std::true_type
{
};

/// Runs every row against a fresh device with fillMemory: `inputs` sets the table's defaults,
/// `stored` reads the memory a row's write went to.
template <class S, class Out>
void runMemoryCases(const std::vector<MemoryCase<S>>& cases, const Script<S>& inputs,
                    const std::function<Bytes(DeviceBench&, S&, std::size_t)>& stored = {})
{
    forEachCase(cases, [&](const MemoryCase<S>& c, bool connected) {
        DeviceBench b;
        fillMemory(*b.device);
        auto service = b.template service<S>(connected);
        inputs(b, *service);
        c.script(b, *service);
        if constexpr (HasData<Out>::value)
            Out(*service).setData(kEarlier);

        expectOutcome(outcomeOf([&] { service->run(); }), c.outcome, *service);
        if constexpr (HasData<Out>::value)
        {
            EXPECT_EQ(hexText(Out(*service).getData()), hexText(c.data));
        }
        if (c.expect)
            c.expect(b, *service);
        if (!c.stored.empty())
        {
            EXPECT_EQ(hexText(stored(b, *service, c.stored.size())), hexText(c.stored));
        }
    });
}

/// The APCI octets of the data TPDUs sent to the device, in order, as texts such as "02 0C"
/// (the count of a short APCI shows in the second octet; the TPCI bits are left out).
inline std::vector<std::string> sentServices(const DeviceBench& b)
{
    std::vector<std::string> services;
    for (const Bytes& cemi : b.bench.sentTo(kDevice))
    {
        const std::size_t tpdu = 2u + cemi[1] + 7;
        if (cemi.size() >= tpdu + 2 && (cemi[tpdu] & 0x80) == 0)
            services.push_back(hexText({static_cast<std::uint8_t>(cemi[tpdu] & 0x03), cemi[tpdu + 1]}));
    }
    return services;
}

} // namespace tarvo::test
