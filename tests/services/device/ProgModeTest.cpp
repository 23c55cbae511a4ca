/*
 * Checks reading and switching the programming mode of a simulated device, which holds it in a
 * property and in a memory octet. The realisation type picks the path: 1 the property, 2 the
 * memory, 0 the property and then the memory if that fails, 3 a choice by the device's mask. In
 * the table tests prepare fills the device, the row's script bends it and the service runs; then
 * the outcome, the services sent and the realisation type left in the inputs are compared. Scripts
 * must follow prepare, because some use the object it creates.
 */
#include "services/device/MemoryBench.h"

#include "support/LogCapture.h"

#include "services/ServicesException.h"
#include "services/device/ReadProgMode.h"
#include "services/device/SwitchProgMode.h"

#include <Poco/Message.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace prog_mode_test {

namespace {

constexpr std::uint16_t kPropertyRead = SimulatedApplicationDevice::PropertyValueRead;
constexpr std::uint8_t kProgModeProperty = SimulatedApplicationDevice::ProgModeProperty;
constexpr std::uint32_t kProgModeMemory = SimulatedApplicationDevice::ProgModeMemory;
// The record goes on with the error text and a closing parenthesis, which is why the expected
// texts in the tables end in one. SwitchProgMode is expected to log the same wording when its own
// read falls back.
const std::string kFallback = "Service ReadProgMode propertyBased failed, now try it MemoryMapped. (Error: ";

// The services sent, as sentServices shows them.
const std::string kDescriptorSent = "03 00";
const std::string kPropertySent = "03 D5";
const std::string kPropertyWriteSent = "03 D7";
// Service code and count share these octets: 02 01 reads one octet, 02 81 writes one.
const std::string kMemorySent = "02 01";
const std::string kMemoryWriteSent = "02 81";

/// The device: the programming-mode octet in property 54 (unless `property` is empty) and in
/// memory, mask version `mask`.
struct ProgModeDevice
{
    // Empty stands for a device without the property, which gives a negative response to the read.
    std::optional<std::uint8_t> property;
    std::uint8_t memory = 0;
    std::uint16_t mask = 0x0705;
};

void prepare(SimulatedApplicationDevice& device, const ProgModeDevice& d)
{
    device.withState([&](DeviceState& s) {
        // The object has to exist before objects[0] is used below and in the scripts.
        s.objects.resize(1);
        if (d.property)
            s.objects[0].properties[kProgModeProperty].elements = {*d.property};
        // High octet first: 0x0705 becomes 07 05.
        s.descriptors[0] = {static_cast<std::uint8_t>(d.mask >> 8), static_cast<std::uint8_t>(d.mask & 0xFF)};
    });
    // The memory octet is set in any case, since the fallback reads it when the property fails.
    device.memory.set(kProgModeMemory, {d.memory});
}

// Bends the property read alone, so that the memory read still works for the fallback.
template <class S>
Script<S> propertyFault(std::function<void(Fault&)> change)
{
    return faultOn<S>(kPropertyRead, std::move(change));
}

/// The property holds two octets.
template <class S>
Script<S> twoOctetProperty()
{
    return [](DeviceBench& b, S&) {
        b.device->withState([](DeviceState& s) {
            auto& property = s.objects[0].properties[kProgModeProperty];
            // A single element of two octets, so that the value has the wrong size for the
            // service.
            property.elementSize = 2;
            property.elements = {0x01, 0x00};
        });
    };
}

// The text speaks of a property type, but the memory path is expected to raise the same error when
// its answer holds no octet.
const Outcome kBitset{typeid(DeviceErrorException), 8198, "Expected data size is 1 (PDT_BITSET8)"};
const Outcome kProtected{typeid(NegativeResponseDeviceProtectedException), 8224};

// One read: what the device holds, what disturbs it and what must come out of it.
struct ReadCase
{
    std::string what;
    Modes modes;
    Poco::UInt32 realisation;
    ProgModeDevice device;
    Script<ReadProgMode> script;
    Outcome outcome;
    // The output after the run, which stays false in the rows that end in an error.
    bool enabled;
    // In order of sending, so it shows which path was tried first and that no further one was.
    std::vector<std::string> sent;
    /// "input.RealisationType" afterwards.
    Poco::UInt32 realisationAfter;
    /// The text the fallback record carries after kFallback; empty: no record.
    std::string record = {};
};

} // namespace

TEST(ReadProgModeTest, OutcomesByRealisationType)
{
    using S = ReadProgMode;
    const auto none = noScript<S>();
    // Only bit 0 counts: FE reads as off, 81 as on. In many rows property and memory disagree, so
    // the result tells which was read. Type 3 asks for the descriptor and leaves its choice in the
    // inputs: 1 for mask 07B0, 2 for 0705, 0 for 1234 and FFFF. Type 0 stays 0 even when the
    // memory gave the result. A memory answer cut to 4 octets has service code and address but no
    // data.
    const std::vector<ReadCase> cases{
        {"property 01", Modes::Both, 1, {0x01, 0x00}, none, {}, true, {kPropertySent}, 1},
        {"property FE", Modes::Both, 1, {0xFE, 0x01}, none, {}, false, {kPropertySent}, 1},
        {"property of two octets", Modes::Both, 1, {0x01}, twoOctetProperty<S>(), kBitset, false, {kPropertySent}, 1},
        {"memory 81", Modes::Both, 2, {0x00, 0x81}, none, {}, true, {kMemorySent}, 2},
        {"memory 80", Modes::Both, 2, {0x01, 0x80}, none, {}, false, {kMemorySent}, 2},
        {"memory answer without its octet", Modes::Both, 2, {0x01, 0x81},
         faultOn<S>(kMemoryRead, [](Fault& f) { f.truncate = 4; }), kBitset, false, {kMemorySent}, 2},
        {"first succeeding: the property", Modes::Both, 0, {0x01, 0x80}, none, {}, true, {kPropertySent}, 0},
        {"first succeeding: the property silent", Modes::Connectionless, 0, {0x00, 0x81},
         propertyFault<S>([](Fault& f) { f.silent = true; }), {}, true, {kPropertySent, kMemorySent}, 0,
         "No response from device)"},
        {"first succeeding: the property of two octets", Modes::Both, 0, {0x01, 0x80}, twoOctetProperty<S>(), {},
         false, {kPropertySent, kMemorySent}, 0, "Device error: Expected data size is 1 (PDT_BITSET8))"},
        {"first succeeding: no property", Modes::Both, 0, {std::nullopt, 0x81}, none, {}, true,
         {kPropertySent, kMemorySent}, 0, "Negative Response)"},
        {"first succeeding: neither answers", Modes::Connectionless, 0, {0x01, 0x81},
         [](DeviceBench& b, S&) {
             b.device->setFault(kPropertyRead, faultWith([](Fault& f) { f.silent = true; }));
             b.device->setFault(kMemoryRead, faultWith([](Fault& f) { f.silent = true; }));
         },
         kSilent, false, {kPropertySent, kMemorySent}, 0, "No response from device)"},
        {"mask 07B0: the property", Modes::Both, 3, {0x01, 0x80, 0x07B0}, none, {}, true, {kDescriptorSent, kPropertySent},
         1},
        {"mask 0705: the memory", Modes::Both, 3, {0x00, 0x81, 0x0705}, none, {}, true, {kDescriptorSent, kMemorySent}, 2},
        {"mask 1234: first succeeding", Modes::Both, 3, {0x01, 0x80, 0x1234}, none, {}, true,
         {kDescriptorSent, kPropertySent}, 0},
        {"protected device: first succeeding", Modes::Both, 3, {std::nullopt, 0x81, 0xFFFF}, none, {}, true,
         {kDescriptorSent, kPropertySent, kMemorySent}, 0, "Negative Response)"},
        {"realisation type 4", Modes::Connectionless, 4, {0x01, 0x81}, none, invalid("input.RealisationType"),
         false, {}, 4},
    };
    forEachCase(cases, [](const ReadCase& c, bool connected) {
        DeviceBench b;
        prepare(*b.device, c.device);
        auto service = b.service<S>(connected);
        c.script(b, *service);
        // The capture has to start before the run, at the level of the fallback record or a finer
        // one.
        LogCapture log({"tarvo.service.ReadProgMode"}, Poco::Message::PRIO_INFORMATION);

        expectOutcome(outcomeOf([&] { service->run(kDevice, c.realisation); }), c.outcome, *service);
        EXPECT_EQ(ReadProgMode_Out(*service).isProgModeEnabled(), c.enabled);
        EXPECT_EQ(sentServices(b), c.sent);
        EXPECT_EQ(ReadProgMode_In(*service).getRealisationType(), c.realisationAfter);
        const auto texts = log.texts();
        // A row that needs no fallback must not log anything at this level.
        if (c.record.empty())
        {
            EXPECT_TRUE(texts.empty());
        }
        else
        {
            EXPECT_EQ(texts, std::vector<std::string>{kFallback + c.record});
        }
    });
}

TEST(ReadProgModeTest, NoFallbackRecordBelowInformation)
{
    DeviceBench b;
    prepare(*b.device, {std::nullopt, 0x81});
    auto service = b.service<ReadProgMode>(false);
    // Poco ranks a notice above an information message, so the record is held back. The fallback
    // must not depend on that: the memory's 81 still reads as on.
    LogCapture log({"tarvo.service.ReadProgMode"}, Poco::Message::PRIO_NOTICE);
    service->run(kDevice, 0);
    EXPECT_TRUE(ReadProgMode_Out(*service).isProgModeEnabled());
    EXPECT_TRUE(log.texts().empty());
}

namespace {

// One switch: the octets before it and the octets, services and realisation type expected after
// it.
struct SwitchCase
{
    std::string what;
    Modes modes;
    bool enable;
    Poco::UInt32 realisation;
    ProgModeDevice device;
    Script<SwitchProgMode> script;
    Outcome outcome;
    std::vector<std::string> sent;
    /// The property octet (none: not looked at) and the memory octet afterwards.
    std::optional<std::uint8_t> property;
    std::uint8_t memory;
    Poco::UInt32 realisationAfter;
};

/// The sequence of a memory write: the write, then its read-back.
std::vector<std::string> withWrite(std::vector<std::string> reads, const std::string& write)
{
    reads.push_back(write);
    // A memory write is checked by a second memory read. A property write is answered by the
    // device with the value, so nothing follows it.
    if (write == kMemoryWriteSent)
        reads.push_back(kMemorySent);
    return reads;
}

} // namespace

TEST(SwitchProgModeTest, OutcomesByRealisationType)
{
    using S = SwitchProgMode;
    const auto none = noScript<S>();
    // In memory the service changes bit 0, keeps bits 1 to 6 and sets bit 7 so that the number of
    // ones is even: 06 switched on gives 07 with three ones, so bit 7 makes it 87, and switching
    // off leads back to 06. The write is sent even if nothing changes, as with 81 on.
    const auto memoryCase = [&](bool on, std::uint8_t read, std::uint8_t written) {
        return SwitchCase{fmt::format("memory {:02X}, {}", read, on ? "on" : "off"), Modes::Both, on, 2,
                          {std::nullopt, read}, none, {}, withWrite({kMemorySent}, kMemoryWriteSent), std::nullopt, written,
                          2};
    };
    // In the property only bit 0 changes and there is no parity: 81 switched off gives 80, not 00.
    // The memory octet must stay 00.
    const auto propertyCase = [&](bool on, std::uint8_t read, std::uint8_t written) {
        return SwitchCase{fmt::format("property {:02X}, {}", read, on ? "on" : "off"), Modes::Both, on, 1,
                          {read, 0x00}, none, {}, withWrite({kPropertySent}, kPropertyWriteSent), written, 0x00, 1};
    };
    // Unlike reading, switching with type 0 leaves the path that worked in the inputs, 1 or 2.
    // Mask FFFF ends the run after the descriptor with an error and type 3 unchanged, where the
    // read went on to try both paths. The two mismatch rows show that the new value is compared
    // with what the device really holds: 06 should have become 87 but stayed.
    const std::vector<SwitchCase> cases{
        memoryCase(true, 0x00, 0x81),
        memoryCase(true, 0x06, 0x87),
        memoryCase(true, 0x80, 0x81),
        memoryCase(true, 0x81, 0x81),
        memoryCase(false, 0x81, 0x00),
        memoryCase(false, 0x87, 0x06),
        propertyCase(true, 0xFE, 0xFF),
        propertyCase(false, 0x81, 0x80),
        propertyCase(true, 0x00, 0x01),
        {"first succeeding: no property, the memory", Modes::Both, true, 0, {std::nullopt, 0x06}, none, {},
         withWrite({kPropertySent, kMemorySent}, kMemoryWriteSent), std::nullopt, 0x87, 2},
        {"first succeeding: the property", Modes::Both, true, 0, {0x02, 0x00}, none, {},
         withWrite({kPropertySent}, kPropertyWriteSent), 0x03, 0x00, 1},
        {"mask 07B0: the property", Modes::Both, true, 3, {0x00, 0x00, 0x07B0}, none, {},
         withWrite({kDescriptorSent, kPropertySent}, kPropertyWriteSent), 0x01, 0x00, 1},
        {"mask 0705: the memory", Modes::Both, true, 3, {0x00, 0x00, 0x0705}, none, {},
         withWrite({kDescriptorSent, kMemorySent}, kMemoryWriteSent), 0x00, 0x81, 2},
        {"protected device", Modes::Both, true, 3, {0x00, 0x00, 0xFFFF}, none, kProtected, {kDescriptorSent}, 0x00, 0x00,
         3},
        {"the property keeps bit 0 clear", Modes::Both, true, 1, {0x00, 0x00},
         [](DeviceBench& b, S&) {
             // Bit 0 cannot be written, so the device answers the write of 01 with 00. That answer
             // alone gives the mismatch; no further read is sent.
             b.device->withState([](DeviceState& s) { s.objects[0].properties[kProgModeProperty].writeMask = {0xFE}; });
         },
         {typeid(DeviceErrorException), 8198, "Data mismatch, get: 00 expected: 01"},
         withWrite({kPropertySent}, kPropertyWriteSent), 0x00, 0x00, 1},
        {"the memory octet keeps its value", Modes::Both, true, 2, {std::nullopt, 0x06},
         [](DeviceBench& b, S&) { b.device->memory.protect(kProgModeMemory, 1); },
         {typeid(DeviceErrorException), 8198, "Data mismatch, get: 06 expected: 87"},
         withWrite({kMemorySent}, kMemoryWriteSent), std::nullopt, 0x06, 2},
        {"realisation type 4", Modes::Connectionless, true, 4, {0x00, 0x00}, none, invalid("input.RealisationType"),
         {}, 0x00, 0x00, 4},
    };
    forEachCase(cases, [](const SwitchCase& c, bool connected) {
        DeviceBench b;
        prepare(*b.device, c.device);
        auto service = b.service<S>(connected);
        c.script(b, *service);

        expectOutcome(outcomeOf([&] { service->run(kDevice, c.enable, c.realisation); }), c.outcome, *service);
        EXPECT_EQ(sentServices(b), c.sent);
        if (c.property)
        {
            // The lambda returns a copy of the octets, so nothing refers to the device's state
            // once withState has returned.
            EXPECT_EQ(hexText(b.device->withState(
                          [](DeviceState& s) { return s.objects[0].properties[kProgModeProperty].elements; })),
                      hexText({*c.property}));
        }
        // Compared for property rows too, where the memory octet must be untouched.
        EXPECT_EQ(hexText(b.device->memory.get(kProgModeMemory, 1)), hexText({c.memory}));
        EXPECT_EQ(SwitchProgMode_In(*service).getRealisationType(), c.realisationAfter);
        // Code 0 is success. After an error the mode is not compared, just the octets above.
        if (c.outcome.code == 0)
        {
            EXPECT_EQ(b.device->withState([](DeviceState& s) { return s.programmingMode; }), c.enable);
        }
    });
}

TEST(SwitchProgModeTest, ASecondRunTakesThePathThatWorked)
{
    DeviceBench b;
    prepare(*b.device, {std::nullopt, 0x00});
    auto service = b.service<SwitchProgMode>(false);
    LogCapture log({"tarvo.service.SwitchProgMode"}, Poco::Message::PRIO_INFORMATION);

    service->run(kDevice, true, 0);
    // The run has replaced type 0 by 2, the path that worked.
    EXPECT_EQ(SwitchProgMode_In(*service).getRealisationType(), 2u);
    EXPECT_EQ(log.texts(), std::vector<std::string>{kFallback + "Negative Response)"});
    // Without arguments the run takes the inputs as the first one left them.
    service->run();
    // The first run sends property read, memory read, write and read-back; the second sends the
    // same without the property read.
    EXPECT_EQ(sentServices(b), (std::vector<std::string>{kPropertySent, kMemorySent, kMemoryWriteSent, kMemorySent, kMemorySent,
                                                         kMemoryWriteSent, kMemorySent}));
    // Still the one record: the second run had no failed property read to report.
    EXPECT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(hexText(b.device->memory.get(kProgModeMemory, 1)), "81");
}

TEST(ProgModeTest, ACancelDuringThePropertyReadEndsTheRun)
{
    const auto cancelled = [](auto& service, const std::function<void()>& run) {
        Outcome outcome;
        // The run blocks while it waits for the device, so it needs its own thread for cancel to
        // be called meanwhile.
        std::thread runner([&] { outcome = outcomeOf(run); });
        // Gives the run time to send its property read, so that the cancel falls into the wait for
        // the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        service.cancel();
        // The thread writes to the local `outcome`, so it has to end before that is returned.
        runner.join();
        return outcome;
    };
    const Outcome kCancelled{typeid(OperationCancelledException), 8195};
    {
        SCOPED_TRACE("ReadProgMode");
        DeviceBench b;
        prepare(*b.device, {0x01, 0x81});
        // With no answer to the property read, the run stays in the step to be cancelled.
        b.device->setFault(kPropertyRead, faultWith([](Fault& f) { f.silent = true; }));
        auto service = b.service<ReadProgMode>(false);
        // A long timeout, so that the run ends by the cancel and not by the silence of the device.
        service->setTimeout(5000);
        expectOutcome(cancelled(*service, [&] { service->run(kDevice, 0); }), kCancelled, *service);
        // A cancel is not a failed property read: it must not set off the fallback to memory.
        EXPECT_EQ(b.device->requests(kMemoryRead), 0u);
    }
    {
        SCOPED_TRACE("SwitchProgMode");
        DeviceBench b;
        prepare(*b.device, {0x00, 0x00});
        b.device->setFault(kPropertyRead, faultWith([](Fault& f) { f.silent = true; }));
        auto service = b.service<SwitchProgMode>(false);
        service->setTimeout(5000);
        expectOutcome(cancelled(*service, [&] { service->run(kDevice, true, 0); }), kCancelled, *service);
        // The run stopped after its first request, so nothing was written and type 0 was not
        // replaced by a path.
        EXPECT_EQ(sentServices(b), std::vector<std::string>{kPropertySent});
        EXPECT_EQ(hexText(b.device->memory.get(kProgModeMemory, 1)), "00");
        EXPECT_EQ(SwitchProgMode_In(*service).getRealisationType(), 0u);
    }
}

} // namespace prog_mode_test
