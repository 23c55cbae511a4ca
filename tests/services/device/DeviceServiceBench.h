#pragma once

#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "services/DeviceService.h"
#include "services/ServicesException.h"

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

/// A service bench (kernel manager, link and transport layers, the simulated bus) with the
/// device and the bystander on it.
struct DeviceBench
{
    explicit DeviceBench(ServiceBench::Kind kind = ServiceBench::Kernel,
                         kernel::tl::TransportLayerTimeouts timeouts = ServiceBench::shortTimers())
        : bench(kind, timeouts), device(bench.addDevice(kDevice)), bystander(bench.addDevice(kBystander))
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

/// One step of a table row's set-up, on the bench and the service.
template <class S>
using Script = std::function<void(DeviceBench&, S&)>;

/// The fault `change` makes on the device's service `apci`.
template <class S>
Script<S> faultOn(std::uint16_t apci, std::function<void(Fault&)> change)
{
    return [=](DeviceBench& b, S&) { b.device->setFault(apci, faultWith(change)); };
}

/// "input.MaxApduLength" `length`, then `then`.
template <class S>
Script<S> apduLength(unsigned short length, Script<S> then)
{
    return [=](DeviceBench& b, S& service) {
        service.setMaxApduLength(length);
        then(b, service);
    };
}

/// The octets first to last, one each (element values that show where they came from).
inline Bytes counting(unsigned int first, unsigned int last)
{
    Bytes bytes;
    for (unsigned int b = first; b <= last; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

/// A function property that answers return code 0 and the request's data (a command's with
/// 0xC0 added to each octet, so that the answer shows which service ran).
inline SimulatedApplicationDevice::FunctionProperty echoing()
{
    return [](bool command, const Bytes& data) {
        Bytes result{0x00};
        for (const std::uint8_t b : data)
            result.push_back(static_cast<std::uint8_t>(command ? b + 0xC0 : b));
        return result;
    };
}

/// The L_Data.req telegrams sent to the device so far, as hexadecimal text.
inline std::vector<std::string> sentToDevice(const DeviceBench& b)
{
    std::vector<std::string> sent;
    for (const Bytes& telegram : b.bench.sentTo(kDevice))
        sent.push_back(hexText(telegram));
    return sent;
}

/// An answer from `source` with the APDU (APCI octets first).
inline Bytes answerFrom(std::uint16_t source, const Bytes& apdu)
{
    return SimulatedRemoteDevices::indication(source, 0, apdu);
}

/// The refusal of the inputs with `message`.
inline Outcome invalid(std::string message)
{
    return {typeid(services::InvalidInputParameterException), 8197, std::move(message)};
}

/// The device's negative answer, its silence, and its refusal of a void address.
const Outcome kNegative{typeid(services::NegativeResponseException), 8206};
const Outcome kSilent{typeid(services::ResponseTimeoutException), 8196};
const Outcome kVoid{typeid(services::NegativeResponseAddressVoidException), 8365};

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
