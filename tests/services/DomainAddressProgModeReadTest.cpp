/*
 * Tests the read that asks devices in programming mode for their domain address and collects
 * answers for a given wait time. An accepted answer adds one entry to three parallel output lists:
 * individual address, domain address and serial number, the last filled from the RF additional
 * information of the frame. The tests script simulated devices through their state and faults, run
 * the service and compare the lists; the main table does so on a plain and on an RF port. Further
 * tests cover truncated information, domain filtering, repeated runs and cancellation.
 */
#include "BroadcastTesting.h"

#include "support/Eventually.h"
#include "support/RecordingPort.h"
#include "support/TelegramBytes.h"

#include "services/DomainAddressProgModeRead.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace domain_address_prog_mode_read_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::DomainAddressRead;
// In milliseconds. Answer delays of 20 and 40 ms fall inside this wait, kWait + 250 falls outside.
constexpr unsigned int kWait = 200;
// Ends in 0x01, unlike the device domains in the table, so on an RF port those answers come from
// foreign domains.
const Bytes kPortDomain = domainAddress(0x01);
// A0 E0 are the control octets: bit 0x10 of A0 is clear, which marks a system broadcast (an
// ordinary one has B0), and E0 means group addressing with hop count 6. The destination is 00 00,
// and 03 E1 holds the APCI of the read.
const std::string kSystemBroadcastRead = "11 00 A0 E0 00 00 00 00 01 03 E1";

/// One accepted answer: entry i of the three lists.
struct Entry
{
    Poco::UInt16 individualAddress;
    Bytes domainAddress;
    Bytes serialNumber;
};

/// Three devices, in this order on the bus, none in programming mode.
struct Devices
{
    explicit Devices(ServiceBench& bench)
        : a(bench.addDevice(0x1101)), b(bench.addDevice(0x1102)), c(bench.addDevice(0x1103))
    {
    }
    // Members are initialised in the order declared here, whatever the initialiser list says, so
    // this line fixes the order in which the devices join the bench.
    std::shared_ptr<SimulatedApplicationDevice> a, b, c;
};

// Splits the entries into the three lists the service reports. Comparing whole vectors checks
// order and count as well, so an empty list of entries demands three empty outputs.
void expectEntries(DomainAddressProgModeRead& read, const std::vector<Entry>& entries)
{
    const DomainAddressProgModeRead_Out out(read);
    std::vector<Poco::UInt16> addresses;
    ByteStrings domains;
    ByteStrings serials;
    for (const Entry& entry : entries)
    {
        addresses.push_back(entry.individualAddress);
        domains.push_back(entry.domainAddress);
        serials.push_back(entry.serialNumber);
    }
    EXPECT_EQ(out.getIndividualAddresses(), addresses);
    EXPECT_EQ(out.getDomainAddresses(), domains);
    EXPECT_EQ(out.getSerialNumbers(), serials);
}

void setInfo(SimulatedApplicationDevice& device, std::function<void(State&)> change)
{
    device.withState(std::move(change));
}

// One-octet values that no accepted answer can produce, since a reported domain address has 6
// octets. If they are still there after a run, the run has not replaced the outputs.
const Entry kEarlier{0x0F0F, {0xEE}, {0xEE}};

void writeEarlierOutputs(DomainAddressProgModeRead& read)
{
    DomainAddressProgModeRead_Out out(read);
    out.setIndividualAddresses({kEarlier.individualAddress});
    out.setDomainAddresses({kEarlier.domainAddress});
    out.setSerialNumbers({kEarlier.serialNumber});
}

} // namespace

TEST(DomainAddressProgModeReadTest, DefaultsAndViews)
{
    DomainAddressProgModeRead read;
    EXPECT_EQ(read.getServiceType(), "DomainAddressProgModeRead");
    EXPECT_TRUE(read.isSystemBroadcast());
    EXPECT_EQ(read.getProperty("input.WaitTime").extract<Poco::UInt32>(), 500u);
    // The view stays bound to the service: its getter sees the text written to
    // output.DomainAddresses further down and throws.
    const DomainAddressProgModeRead_Out out(read);
    EXPECT_TRUE(out.getDomainAddresses().empty());
    EXPECT_TRUE(out.getIndividualAddresses().empty());
    EXPECT_TRUE(out.getSerialNumbers().empty());

    DomainAddressProgModeRead_In(read).setWaitTime(42);
    EXPECT_EQ(DomainAddressProgModeRead_In(read).getWaitTime(), 42u);
    read.setProperty("input.WaitTime", "77");
    EXPECT_EQ(DomainAddressProgModeRead_In(read).getWaitTime(), 77u);
    DomainAddressProgModeRead assigned;
    assigned = read;
    EXPECT_EQ(DomainAddressProgModeRead_In(assigned).getWaitTime(), 77u);
    read.setProperty("output.DomainAddresses", std::string("no list"));
    EXPECT_THROW(out.getDomainAddresses(), Poco::BadCastException);
}

TEST(DomainAddressProgModeReadTest, OutcomesAgainstTheDevices)
{
    // The serial number a bench device is expected to have, built from its address: 0x1102 gives
    // 00 01 00 00 11 02.
    const auto serialOf = [](std::uint16_t address) {
        return Bytes{0x00, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(address >> 8),
                     static_cast<std::uint8_t>(address & 0xFF)};
    };
    // Ten octets like an RF item, but with type 0x03 instead of 0x02, so the length alone must not
    // be enough to read a serial number from it.
    const Bytes otherItem = {0x03, 0x08, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&, Devices&)> script;
        unsigned int waitTime;
        std::vector<Entry> entries; // of a success
        Outcome outcome;
    } cases[] = {
        {"no device in programming mode", nullptr, kWait, {}, {}},
        {"three devices, entry i of each list from one answer",
         [&](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             inProgrammingMode(*d.b, domainAddress(0xB2));
             inProgrammingMode(*d.c, domainAddress(0xC3));
             setInfo(*d.a, [](State& s) { s.rf = true; });
             setInfo(*d.c, [&](State& s) { s.answerInfo = otherItem; });
             // With no delay for a, 20 ms for b and 40 ms for c, the answers arrive in the order
             // in which the lists are compared.
             d.b->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(20); }));
             d.c->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(40); }));
         },
         kWait,
         {{0x1101, domainAddress(0xA1), serialOf(0x1101)},
          {0x1102, domainAddress(0xB2), {}},
          {0x1103, domainAddress(0xC3), {}}},
         {}},
        {"one device answers twice: two RF frames, two entries",
         [](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.b, domainAddress(0xB2));
             setInfo(*d.b, [](State& s) { s.rf = true; });
             d.b->setFault(kRead, faultWith([](Fault& f) { f.copies = 2; }));
         },
         kWait,
         {{0x1102, domainAddress(0xB2), serialOf(0x1102)}, {0x1102, domainAddress(0xB2), serialOf(0x1102)}},
         {}},
        {"a repeated RF frame (same frame number) counts once",
         [&](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.b, domainAddress(0xB2));
             setInfo(*d.b, [&](State& s) {
                 // Type 02 and length 08 are followed by 8 octets: 00, the 6 of the serial number
                 // and the frame number 05. Both copies carry the same 05, so the second is
                 // dropped; in the row before, the copies count as two frames.
                 s.answerInfo = concat({{0x02, 0x08, 0x00}, serialOf(0x1102), {0x05}});
             });
             d.b->setFault(kRead, faultWith([](Fault& f) { f.copies = 2; }));
         },
         kWait,
         {{0x1102, domainAddress(0xB2), serialOf(0x1102)}},
         {}},
        {"a 10-octet block of another type: empty serial number",
         [&](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             setInfo(*d.a, [&](State& s) { s.answerInfo = otherItem; });
         },
         kWait,
         {{0x1101, domainAddress(0xA1), {}}},
         {}},
        {"an RF item with more information after it",
         [&](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             setInfo(*d.a, [&](State& s) {
                 // The length 08 covers 00, the serial number and 03; the octet FE lies behind the
                 // item. The serial number must be found although the block has 11 octets and not
                 // 10.
                 s.answerInfo = concat({{0x02, 0x08, 0x00}, serialOf(0x1101), {0x03, 0xFE}});
             });
         },
         kWait,
         {{0x1101, domainAddress(0xA1), serialOf(0x1101)}},
         {}},
        {"the 2-octet domain address of powerline is ignored",
         [](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             inProgrammingMode(*d.b, domainAddress(0xB2));
             // Four octets leave 2 for the APCI and 2 for the domain address, not the 6 that an
             // entry requires.
             d.a->setFault(kRead, faultWith([](Fault& f) { f.truncate = 4; }));
         },
         kWait,
         {{0x1102, domainAddress(0xB2), {}}},
         {}},
        {"an answer after the wait is not reported",
         [](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             d.a->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(kWait + 250); }));
         },
         kWait,
         {},
         {}},
        {"wait time 0",
         [](ServiceBench&, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             // The answer takes longer than the 350 ms allowed below, so a run that waited for it
             // would fail the check.
             d.a->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(400); }));
         },
         0,
         {},
         {}},
        {"other telegrams during the wait are ignored",
         [](ServiceBench& bench, Devices& d) {
             inProgrammingMode(*d.c, domainAddress(0xC3));
             d.c->setFault(kRead, faultWith([](Fault& f) { f.delay = Milliseconds(40); }));
             // Behind the devices, which never consume a broadcast.
             auto others = std::make_shared<SimulatedRemoteDevices>();
             bench.port->bus.addModel(others);
             // Of these four telegrams only the one with 03 E2, the APCI of the answer, gives an
             // entry: 0x1203. It precedes 0x1103 in the lists because c answers 40 ms later. The
             // 03 E3 telegram carries the same six octets and is still ignored.
             others->script(SimulatedRemoteDevices::request(0, {0x03, 0xE1}),
                            {{SimulatedRemoteDevices::indication(0x1201, 0, hex("00 80 01"), true)},
                             {SimulatedRemoteDevices::indication(0x1202, 0, hex("03 E1"), true)},
                             {SimulatedRemoteDevices::indication(0x1203, 0x0901, hex("03 E2 01 02 03 04 05 06"), true)},
                             {SimulatedRemoteDevices::indication(0x1204, 0, hex("03 E3 01 02 03 04 05 06"), true)}});
         },
         kWait,
         {{0x1203, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {}}, {0x1103, domainAddress(0xC3), {}}},
         {}},
        {"negative confirmation of the request",
         [](ServiceBench& bench, Devices& d) {
             inProgrammingMode(*d.a, domainAddress(0xA1));
             bench.confirmations->negative = true;
         },
         kWait,
         {},
         {typeid(NegativeConfirmException), 8196, ""}},
    };
    // Both ports must give the same entries. On the RF port the domain filter is on with
    // kPortDomain, yet answers from other domains still have to come through, because this read
    // goes out as a system broadcast.
    for (const bool rfPort : {false, true})
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (rfPort ? ", RF port" : ""));
            ServiceBench bench;
            if (rfPort)
                onRfPort(bench, kPortDomain);
            Devices devices(bench);
            if (c.script)
                c.script(bench, devices);
            DomainAddressProgModeRead read(bench.servicePort);
            writeEarlierOutputs(read);

            const auto started = Clock::now();
            const Outcome outcome = outcomeOf([&] { read.run(c.waitTime); });
            const auto elapsed = Clock::now() - started;
            expectOutcome(outcome, c.outcome);
            EXPECT_EQ(read.getErrorCode(), c.outcome.code);
            EXPECT_FALSE(read.isRunning());
            // A successful run replaces the lists even when nothing answered; a failed one leaves
            // the earlier entry.
            expectEntries(read, c.outcome.code == 0 ? c.entries : std::vector<Entry>{kEarlier});
            if (c.outcome.code == 0)
            {
                // The run lasts the whole wait time even when answers came early, since more
                // devices may follow.
                EXPECT_GE(elapsed, Milliseconds(c.waitTime));
            }
            if (c.waitTime == 0)
            {
                EXPECT_LT(elapsed, Milliseconds(350));
            }

            const auto sent = bench.broadcastsSent();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(hexText(sent[0]), kSystemBroadcastRead);
            EXPECT_EQ(devices.a->requests(kRead), 1u) << "every device hears it";
            EXPECT_EQ(devices.c->requests(kRead), 1u);
        }
    }
}

// Ten devices carry the first 1 to 10 octets of an RF item. Only the full ten octets give an
// entry, that of 0x110A. The other nine answers are dropped whole, whereas an answer with no
// additional information at all is reported with an empty serial number.
TEST(DomainAddressProgModeReadTest, AdditionalInformationShorterThanAnRfItemIsIgnored)
{
    ServiceBench bench;
    std::vector<std::shared_ptr<SimulatedApplicationDevice>> devices;
    for (std::uint8_t length = 1; length <= 10; ++length)
    {
        auto device = bench.addDevice(static_cast<std::uint16_t>(0x1100 + length));
        inProgrammingMode(*device, domainAddress(length));
        // Octets of an RF item, as far as they go: type and length are right.
        const Bytes item = concat({{0x02, 0x08, 0x00}, serialNumberOf(*device), {0x00}});
        device->withState([&](State& s) { s.answerInfo.assign(item.begin(), item.begin() + length); });
        devices.push_back(std::move(device));
    }
    DomainAddressProgModeRead read(bench.servicePort);
    ASSERT_EQ(outcomeOf([&] { read.run(kWait); }).code, 0);
    expectEntries(read, {{0x110A, domainAddress(10), serialNumberOf(*devices.back())}});
}

TEST(DomainAddressProgModeReadTest, OrdinaryBroadcastOnAnRfPortHearsItsOwnDomainOnly)
{
    ServiceBench bench;
    onRfPort(bench, kPortDomain);
    Devices devices(bench);
    inProgrammingMode(*devices.a, kPortDomain);
    inProgrammingMode(*devices.b, domainAddress(0xB2));
    for (auto& device : {devices.a, devices.b})
        setInfo(*device, [](State& s) { s.rf = true; });

    DomainAddressProgModeRead read(bench.servicePort);
    read.setSystemBroadcast(false);
    ASSERT_EQ(outcomeOf([&] { read.run(kWait); }).code, 0);
    // The RF item of an ordinary frame carries the sender's domain address; the link layer
    // drops the frame of the other domain.
    expectEntries(read, {{0x1101, kPortDomain, kPortDomain}});
    // Device b did receive the request, so its absence from the lists comes from its answer being
    // filtered and not from the request missing it.
    EXPECT_EQ(devices.b->requests(kRead), 1u);
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 E0 00 00 00 00 01 03 E1");
}

TEST(DomainAddressProgModeReadTest, WithoutKernelManager)
{
    for (const bool rfPort : {false, true})
    {
        SCOPED_TRACE(rfPort ? "RF port: link-layer adapter" : "the port's own chain");
        ServiceBench bench(ServiceBench::Direct);
        if (rfPort)
        {
            onRfPort(bench, kPortDomain);
            bench.port->enableSignals(true);
            // The access port is set again once the domain properties and signals are in place.
            // The assertion below expects a link-layer adapter for the RF port and none for the
            // other.
            bench.servicePort->setAccessPort(bench.port);
        }
        ASSERT_EQ(bench.servicePort->hasLinkLayerAdapterConnector(), rfPort);
        Devices devices(bench);
        inProgrammingMode(*devices.a, domainAddress(0xA1));
        inProgrammingMode(*devices.c, domainAddress(0xC3));
        setInfo(*devices.c, [](State& s) { s.rf = true; });
        DomainAddressProgModeRead read(bench.servicePort);
        ASSERT_EQ(outcomeOf([&] { read.run(kWait); }).code, 0);
        expectEntries(read,
                      {{0x1101, domainAddress(0xA1), {}}, {0x1103, domainAddress(0xC3), serialNumberOf(*devices.c)}});
    }
}

TEST(DomainAddressProgModeReadTest, EachRunReportsItsOwnAnswers)
{
    ServiceBench bench;
    Devices devices(bench);
    inProgrammingMode(*devices.a, domainAddress(0xA1));
    inProgrammingMode(*devices.b, domainAddress(0xB2));
    DomainAddressProgModeRead read(bench.servicePort);
    ASSERT_EQ(outcomeOf([&] { read.run(kWait); }).code, 0);
    EXPECT_EQ(DomainAddressProgModeRead_Out(read).getIndividualAddresses().size(), 2u);

    // Device a leaves programming mode between the runs, so its entry from the first run would
    // show up again if the lists were extended and not replaced.
    devices.a->withState([](State& s) { s.programmingMode = false; });
    ASSERT_EQ(outcomeOf([&] { read.run(kWait); }).code, 0);
    expectEntries(read, {{0x1102, domainAddress(0xB2), {}}});
}

TEST(DomainAddressProgModeReadTest, CancellationEndsTheWait)
{
    ServiceBench bench;
    Devices devices(bench);
    inProgrammingMode(*devices.a, domainAddress(0xA1));
    DomainAddressProgModeRead read(bench.servicePort);
    writeEarlierOutputs(read);

    // Waits for the request to arrive, then 50 ms more, so that the undelayed answer of a can come
    // in before the cancellation. Even so, the cancelled run must report nothing and keep the
    // earlier entry.
    std::thread canceller([&] {
        eventually([&] { return devices.a->requests(kRead) == 1; });
        std::this_thread::sleep_for(Milliseconds(50));
        read.cancel();
    });
    const auto started = Clock::now();
    const Outcome outcome = outcomeOf([&] { read.run(5000); });
    canceller.join();
    EXPECT_LT(Clock::now() - started, Milliseconds(2500));
    EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
    EXPECT_EQ(outcome.code, 8195);
    EXPECT_EQ(read.getErrorCode(), 8195);
    expectEntries(read, {kEarlier});
}

} // namespace domain_address_prog_mode_read_test
