#pragma once

#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "services/DeviceService.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo::test {

using Fault = SimulatedApplicationDevice::Fault;
using DeviceState = SimulatedApplicationDevice::State;

/// The device the services talk to, and one beside it on the same bus.
constexpr std::uint16_t kDevice = 0x1105;
constexpr std::uint16_t kBystander = 0x1106;
/// The wait for an answer in the tests (connected data adds the kernel's 9 s to it, so silent
/// devices are tried connectionless).
constexpr unsigned int kTimeout = 300;

/// The first two octets of the service's connectionless APDU.
inline Bytes apciOctets(std::uint16_t apci)
{
    return {static_cast<std::uint8_t>(apci >> 8), static_cast<std::uint8_t>(apci & 0xFF)};
}

inline Fault faultWith(const std::function<void(Fault&)>& change)
{
    Fault fault;
    change(fault);
    return fault;
}

/// A service bench (kernel manager, link and transport layers, the simulated bus) with the
/// device and the bystander on it.
struct DeviceBench
{
    explicit DeviceBench(ServiceBench::Kind kind = ServiceBench::Kernel)
        : bench(kind), device(bench.addDevice(kDevice)), bystander(bench.addDevice(kBystander))
    {
    }

    /// A service on the bench's port for the device, connected or not, with the short wait.
    template <class S>
    std::unique_ptr<S> service(bool connected)
    {
        auto made = std::make_unique<S>(bench.servicePort);
        made->setIndividualAddress(kDevice);
        made->setConnectionOriented(connected);
        made->setTimeout(kTimeout);
        return made;
    }

    /// The L_Data.ind telegrams come in right before the device's own answer to its next
    /// connectionless request of the service `apci` (the request goes on to the device).
    void strays(std::uint16_t apci, std::vector<Bytes> indications)
    {
        auto& bus = bench.port->bus;
        const auto isRequest = SimulatedRemoteDevices::request(kDevice, apciOctets(apci));
        bench.remote->script(
            [&bus, isRequest, indications](const std::vector<std::uint8_t>& cemi) {
                if (isRequest(cemi))
                    for (const Bytes& indication : indications)
                        bus.inject(indication);
                return false;
            },
            {});
    }

    /// An answer of the device to the next request of the service `apci`, instead of its own.
    void answerInstead(std::uint16_t apci, const Bytes& answerApdu)
    {
        bench.remote->script(SimulatedRemoteDevices::request(kDevice, apciOctets(apci)),
                             {{SimulatedRemoteDevices::indication(kDevice, 0, answerApdu)}});
    }

    ServiceBench bench;
    std::shared_ptr<SimulatedApplicationDevice> device;
    std::shared_ptr<SimulatedApplicationDevice> bystander;
};

/// An answer from `source` with the APDU (APCI octets first).
inline Bytes answerFrom(std::uint16_t source, const Bytes& apdu)
{
    return SimulatedRemoteDevices::indication(source, 0, apdu);
}

/// The class, code and message of the outcome, and the service's record of it.
inline void expectOutcome(const Outcome& got, const Outcome& want, const services::Service& service)
{
    EXPECT_EQ(got.type, want.type) << got.text;
    EXPECT_EQ(got.code, want.code) << got.text;
    EXPECT_EQ(got.message, want.message);
    EXPECT_EQ(service.getErrorCode(), want.code);
    EXPECT_FALSE(service.isRunning());
}

/// Each case of a table runs connectionless and, unless it waits out a silent device, connected.
enum class Modes
{
    Both,
    Connectionless
};

inline std::vector<bool> connectedModes(Modes modes)
{
    return modes == Modes::Both ? std::vector<bool>{false, true} : std::vector<bool>{false};
}

inline std::string modeName(bool connected)
{
    return connected ? ", connected" : ", connectionless";
}

/// Runs body(case, connected) for every case of a table (members `what` and `modes`) in each of
/// its modes, traced with the case and the mode.
template <class Cases, class Body>
void forEachCase(const Cases& cases, Body body)
{
    for (const auto& c : cases)
    {
        for (const bool connected : connectedModes(c.modes))
        {
            SCOPED_TRACE(c.what + modeName(connected));
            body(c, connected);
        }
    }
}

} // namespace tarvo::test
