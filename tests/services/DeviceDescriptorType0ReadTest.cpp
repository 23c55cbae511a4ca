/*
 * Runs the type 0 device descriptor read against simulated devices and checks its outcome, its
 * output and the telegrams it sends. A test builds a bench, adds devices, scripts a fault or a
 * stored descriptor, then starts the service through a helper that turns exceptions into an
 * Outcome. The main table covers both connectionless and connected transport. The other tests
 * cover default properties, a bench without kernel manager, construction from another service,
 * cancellation and the long default wait of a connected read.
 */
#include "support/Eventually.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "services/DeviceDescriptorType0Read.h"
#include "services/ServicePort.h"
#include "services/ServicesException.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using test::Bytes;
using test::faultWith;
using test::Outcome;
using test::ServiceBench;
using test::SimulatedApplicationDevice;
using Fault = SimulatedApplicationDevice::Fault;
using Clock = std::chrono::steady_clock;

namespace device_descriptor_type0_read_test {

namespace {

constexpr std::uint16_t kDevice = 0x1105;
constexpr std::uint16_t kRead = SimulatedApplicationDevice::DeviceDescriptorRead;
// Written to the output before a run. It differs from the mask versions the simulated devices
// return here, so finding 0x1234 afterwards shows that a failed run left the output alone.
constexpr unsigned short kEarlier = 0x1234;

Outcome runRead(DeviceDescriptorType0Read& read, unsigned short address = kDevice)
{
    return test::outcomeOf([&] { read.run(address); });
}

void setDescriptor0(SimulatedApplicationDevice& device, Bytes bytes)
{
    device.withState([&](SimulatedApplicationDevice::State& state) { state.descriptors[0] = std::move(bytes); });
}

} // namespace

TEST(DeviceDescriptorType0ReadTest, DefaultsAndViews)
{
    DeviceDescriptorType0Read read;
    EXPECT_EQ(read.getServiceType(), "DeviceDescriptorType0Read");
    EXPECT_EQ(read.getProperty("output.MaskVersion").extract<Poco::UInt16>(), 0);
    EXPECT_EQ(read.getIndividualAddress(), 0x1101);
    DeviceDescriptorType0Read_In(read).setIndividualAddress(0x1203);
    EXPECT_EQ(read.getIndividualAddress(), 0x1203);
    EXPECT_EQ(DeviceDescriptorType0Read_In(read).getIndividualAddress(), 0x1203);
    // Text is converted to a number on reading: 1793 is 7 * 256 + 1, which is 0x0701.
    read.setProperty("output.MaskVersion", "1793");
    EXPECT_EQ(DeviceDescriptorType0Read_Out(read).getMaskVersion(), 0x0701);
    // An empty Var has no number to convert, so the getter throws instead of returning 0.
    read.setProperty("output.MaskVersion", Poco::Dynamic::Var());
    EXPECT_THROW(DeviceDescriptorType0Read_Out(read).getMaskVersion(), Poco::Exception);
}

// A row runs once per transport it allows, on a fresh bench. The error code alone does not
// identify a failure: a time-out and a negative confirmation both give 8196, so the exception type
// is compared as well.
TEST(DeviceDescriptorType0ReadTest, OutcomesAgainstTheDevice)
{
    const auto negativeConfirmation = [](ServiceBench& b, SimulatedApplicationDevice&) {
        b.confirmations->negative = true;
    };
    const struct
    {
        const char* what;
        bool connectionless;
        bool connected;
        std::function<void(ServiceBench&, SimulatedApplicationDevice&)> script;
        unsigned short maskVersion; // of a success
        Outcome outcome;
    } cases[] = {
        {"mask version 07 05", true, true, nullptr, 0x0705, {}},
        {"three octets: the first two count", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) { setDescriptor0(d, {0x07, 0x05, 0xFF}); }, 0x0705, {}},
        {"one octet", true, true, [](ServiceBench&, SimulatedApplicationDevice& d) { setDescriptor0(d, {0x07}); },
         0, {typeid(DeviceErrorException), 8198, "DeviceDescriptor is invalid"}},
        {"answer cut to one descriptor octet", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             // Three octets remain: two that hold the APCI and one of the descriptor, one short of
             // the two a mask version needs.
             d.setFault(kRead, faultWith([](Fault& f) { f.truncate = 3; }));
         },
         0, {typeid(DeviceErrorException), 8198, "DeviceDescriptor is invalid"}},
        {"descriptor type 0x3F", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             d.setFault(kRead, faultWith([](Fault& f) { f.negative = true; }));
         },
         0, {typeid(NegativeResponseException), 8206, "Get DeviceDescriptorType::Error"}},
        {"device without descriptor 0", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             d.withState([](SimulatedApplicationDevice::State& s) { s.descriptors.erase(0); });
         },
         0, {typeid(NegativeResponseException), 8206, "Get DeviceDescriptorType::Error"}},
        {"descriptor type 2", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             // The answer names another descriptor type than the one asked for, which counts as a
             // device error (8198) and not as a negative response (8206).
             d.setFault(kRead, faultWith([](Fault& f) { f.otherObject = true; }));
         },
         0, {typeid(DeviceErrorException), 8198, "DeviceDescriptorType mismatch"}},
        {"late answer within the time-out", true, true,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             d.setFault(kRead, faultWith([](Fault& f) { f.delay = std::chrono::milliseconds(150); }));
         },
         0x0705, {}},
        {"answer twice", true, false,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             d.setFault(kRead, faultWith([](Fault& f) { f.copies = 2; }));
         },
         0x0705, {}},
        {"answer from another sender is skipped", true, false,
         [](ServiceBench&, SimulatedApplicationDevice& d) {
             // 0x1106 is the bystander's address. The answer must not be taken for one from
             // 0x1105, so the run waits on until its time-out.
             d.setFault(kRead, faultWith([](Fault& f) { f.sender = 0x1106; }));
         },
         0, {typeid(ResponseTimeoutException), 8196, ""}},
        {"negative confirmation, then the answer", true, false, negativeConfirmation, 0x0705, {}},
        {"negative confirmation and no answer", true, false,
         [&](ServiceBench& b, SimulatedApplicationDevice& d) {
             // Without an answer the negative confirmation decides the exception; in the row
             // before, the same confirmation is outweighed by an answer that arrives.
             negativeConfirmation(b, d);
             d.setFault(kRead, faultWith([](Fault& f) { f.silent = true; }));
         },
         0, {typeid(NegativeConfirmException), 8196, ""}},
    };
    for (const bool connected : {false, true})
    {
        for (const auto& c : cases)
        {
            if (!(connected ? c.connected : c.connectionless))
                continue;
            SCOPED_TRACE(std::string(c.what) + (connected ? ", connected" : ", connectionless"));
            ServiceBench bench;
            auto device = bench.addDevice(kDevice);
            auto bystander = bench.addDevice(0x1106);
            if (c.script)
                c.script(bench, *device);
            DeviceDescriptorType0Read read(bench.servicePort);
            read.setConnectionOriented(connected);
            read.setTimeout(400);
            DeviceDescriptorType0Read_Out(read).setMaskVersion(kEarlier);

            const Outcome outcome = runRead(read);
            EXPECT_EQ(outcome.type, c.outcome.type);
            EXPECT_EQ(outcome.code, c.outcome.code);
            EXPECT_EQ(outcome.message, c.outcome.message);
            EXPECT_EQ(read.getErrorCode(), c.outcome.code);
            EXPECT_FALSE(read.isRunning());
            // A failed run must keep the earlier output, so the 0 in the maskVersion column of
            // failing rows is not compared.
            EXPECT_EQ(DeviceDescriptorType0Read_Out(read).getMaskVersion(),
                      c.outcome.code == 0 ? c.maskVersion : kEarlier);

            // One request, as connected data or not, to the device asked.
            EXPECT_EQ(device->requests(kRead), 1u);
            EXPECT_EQ(bystander->requests(kRead), 0u);
            // The connected read opens one connection and sends the request inside it as a data
            // telegram; the connectionless one does neither.
            EXPECT_EQ(device->dataTelegrams(), connected ? 1u : 0u);
            EXPECT_EQ(device->connectRequests(), connected ? 1u : 0u);
            if (!connected)
            {
                const auto sent = bench.sentTo(kDevice);
                ASSERT_EQ(sent.size(), 1u);
                // In this cEMI frame 11 is L_Data.req, 00 means no additional information, B0 60
                // are the control octets, 00 00 the source, 11 05 the destination, 01 the length,
                // and 03 00 the APCI 0x300 with descriptor type 0 in its low bits.
                EXPECT_EQ(test::hexText(sent[0]), "11 00 B0 60 00 00 11 05 01 03 00");
            }
        }
    }
}

TEST(DeviceDescriptorType0ReadTest, WithoutKernelManager)
{
    ServiceBench bench(ServiceBench::Direct);
    auto device = bench.addDevice(kDevice);
    setDescriptor0(*device, {0x00, 0x12});
    DeviceDescriptorType0Read read(bench.servicePort);
    EXPECT_EQ(runRead(read).code, 0);
    EXPECT_EQ(DeviceDescriptorType0Read_Out(read).getMaskVersion(), 0x0012);

    // The request still reaches the device, as the count of two shows, but it is no longer
    // confirmed. The run then ends as a time-out, although the device was not told to stay silent.
    bench.confirmations->confirm = false;
    const Outcome unconfirmed = runRead(read);
    EXPECT_EQ(unconfirmed.type, std::type_index(typeid(ResponseTimeoutException)));
    EXPECT_EQ(device->requests(kRead), 2u);
}

// The new service takes port and time-out from the other one, but the address passed to run() wins
// over the 0x1205 set there: the first device gets no request.
TEST(DeviceDescriptorType0ReadTest, MadeFromAnotherServiceReadsTheAddressGiven)
{
    ServiceBench bench;
    auto first = bench.addDevice(0x1205);
    auto second = bench.addDevice(0x1301);
    setDescriptor0(*second, {0x09, 0x12});
    DeviceService other(bench.servicePort);
    other.setIndividualAddress(0x1205);
    other.setTimeout(700);

    DeviceDescriptorType0Read read(other);
    EXPECT_EQ(read.getTimeout(), 700u);
    EXPECT_EQ(runRead(read, 0x1301).code, 0);
    EXPECT_EQ(DeviceDescriptorType0Read_Out(read).getMaskVersion(), 0x0912);
    EXPECT_EQ(first->requests(kRead), 0u);
    EXPECT_EQ(second->requests(kRead), 1u);

    // Address 0 fails validation before anything is sent.
    const Outcome invalid = runRead(read, 0);
    EXPECT_EQ(invalid.code, 8197);
    EXPECT_EQ(invalid.message, "input.IndividualAddress");
    EXPECT_EQ(second->requests(kRead), 1u);
}

TEST(DeviceDescriptorType0ReadTest, CancellationLeftOverOnAnIdlePortIsForgotten)
{
    ServiceBench bench;
    bench.addDevice(kDevice);
    DeviceDescriptorType0Read read(bench.servicePort);
    // A cancel() while nothing is running must not stop the next run, which has to succeed and
    // leave isCanceled() false.
    read.cancel();
    EXPECT_EQ(runRead(read).code, 0);
    EXPECT_FALSE(read.isCanceled());
    EXPECT_EQ(DeviceDescriptorType0Read_Out(read).getMaskVersion(), 0x0705);
}

TEST(DeviceDescriptorType0ReadTest, CancellationEndsASilentWait)
{
    for (const bool connected : {false, true})
    {
        SCOPED_TRACE(connected ? "connected" : "connectionless");
        ServiceBench bench;
        auto device = bench.addDevice(kDevice);
        device->setFault(kRead, faultWith([](Fault& f) { f.silent = true; }));
        DeviceDescriptorType0Read read(bench.servicePort);
        read.setConnectionOriented(connected);
        read.setTimeout(5000);
        std::vector<int> events;
        read.getRunSignal().connect([&](int event) { events.push_back(event); });

        // Cancels from a second thread, and only once the request has reached the device; the
        // extra 30 ms let run() settle into its wait. Cancelling earlier could hit the idle
        // service, where the cancellation is forgotten, and the run would last its full 5 s.
        std::thread canceller([&] {
            test::eventually([&] { return device->requests(kRead) == 1; });
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            read.cancel();
        });
        const auto started = Clock::now();
        const Outcome outcome = runRead(read);
        canceller.join();
        // Half of the 5000 ms time-out: staying below it shows that the cancellation and not the
        // time-out ended the wait.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2500));
        EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
        EXPECT_EQ(read.getErrorCode(), 8195);
        EXPECT_FALSE(read.isRunning());
        EXPECT_TRUE(read.isCanceled());
        // One event with the value 0, not an empty list: the run signal fired exactly once.
        EXPECT_EQ(events, std::vector<int>{0});
    }
}

TEST(DeviceDescriptorType0ReadSlowTest, ConnectedReadWaitsTenSecondsForASilentDevice)
{
    ServiceBench bench;
    auto device = bench.addDevice(kDevice);
    device->setFault(kRead, faultWith([](Fault& f) { f.silent = true; }));
    DeviceDescriptorType0Read read(bench.servicePort);
    // No time-out is set here, so the test measures the default wait of a connected read; the
    // check below allows 100 ms less than ten seconds.
    read.setConnectionOriented(true);
    const auto started = Clock::now();
    const Outcome outcome = runRead(read);
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(9900));
    EXPECT_EQ(outcome.type, std::type_index(typeid(ResponseTimeoutException)));
    EXPECT_EQ(outcome.code, 8196);
    EXPECT_EQ(device->dataTelegrams(), 1u) << "acknowledged, never answered";
}

} // namespace device_descriptor_type0_read_test
