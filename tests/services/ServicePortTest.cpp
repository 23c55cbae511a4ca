/*
 * Tests the service port, through which services send telegrams and wait for responses, together
 * with the policy that judges each received telegram and the manager that owns a port and its
 * kernel manager. A bench runs either through the kernel or directly on the port's stack, and the
 * two differ in time-outs and in the exceptions they report. Responses are read from a queue that
 * must exist before the telegrams arrive. Cancellation works through an event, which the wait it
 * ends consumes, and a flag, which stays up until it is reset. Helper threads cancel or close the
 * port during a wait and are joined before the results are checked.
 */
#include "support/Eventually.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "support/ServiceBench.h"
#include "support/TelegramBytes.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/KernelException.h"
#include "knx/ApplicationTelegramCatalogue.h"
#include "knx/cemi/TelegramView.h"
#include "services/ServicePort.h"
#include "services/ServicePortManager.h"
#include "services/ServicesException.h"
#include "services/TelegramWaitPolicy.h"
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>
#include <typeindex>

using namespace tarvo;
using namespace tarvo::services;
using test::Bytes;
using test::Outcome;
using test::outcomeOf;
using test::ServiceBench;
using test::SimulatedRemoteDevices;
using test::SimulatedTransportDevice;
using Clock = std::chrono::steady_clock;

namespace service_port_test {

namespace {

constexpr std::uint16_t kDevice = 0x1105;
using DescriptorResponse = knx::DeviceDescriptor_Response_Scaffold<knx::ApplicationResponseTelegram>;

/// A device-descriptor read to the device, connectionless or as connected data.
Bytes descriptorRead(bool connected = false, std::uint16_t device = kDevice)
{
    // 0x43 is 0x03 with the bit 0x40 added, which marks numbered data on a connection. The low two
    // bits belong to the service code and stay the same.
    return SimulatedTransportDevice::request(device, {static_cast<std::uint8_t>(connected ? 0x43 : 0x03), 0x00});
}

/// A device-descriptor response (type 0, mask version 0x0705) from the source to the destination.
Bytes descriptorResponse(std::uint16_t source = kDevice, std::uint16_t destination = 0)
{
    // The response code 0x340 leaves its low six bits for the descriptor type, here 0. The two
    // octets after it are the mask version.
    return SimulatedRemoteDevices::indication(source, destination, {0x03, 0x40, 0x07, 0x05});
}

// Turns whatever the send throws into an Outcome, whose code is 0 after a success. The 1000 is the
// flow time-out in milliseconds, before any extension for connected data.
Outcome send(ServiceBench& bench, Bytes telegram)
{
    return outcomeOf([&] { bench.servicePort->sendRequest(telegram, 1000); });
}

} // namespace

TEST(ServicePortTest, ConnectorChoice)
{
    // With neither a kernel manager nor an access port bound, asking for the connector reports the
    // missing access port.
    const ServicePort unbound;
    EXPECT_THROW(unbound.getAccessPort(), AccessPortNotSetException);
    EXPECT_THROW(unbound.getKernelManager(), KernelManagerNotSetException);
    EXPECT_THROW(unbound.getConnector(), AccessPortNotSetException);
    EXPECT_FALSE(unbound.getAccessPortPtr());

    ServiceBench kernel;
    // A bound kernel manager takes precedence over the port's own stack as the connector.
    EXPECT_EQ(&kernel.servicePort->getConnector(), &kernel.manager);
    EXPECT_EQ(&kernel.servicePort->getKernelManager(), &kernel.manager);

    ServiceBench direct(ServiceBench::Direct);
    EXPECT_EQ(&direct.servicePort->getConnector(), direct.port->getStack().get());
    EXPECT_FALSE(direct.servicePort->hasLinkLayerAdapterConnector());

    // On RF without a kernel manager the services use a link-layer adapter over the port;
    // binding a kernel manager takes it away again.
    direct.port->setProperty(access::KnxPort::MediaTypes, 0x12);
    // Bound only after the media types were changed, because the choice of an adapter depends on
    // them. The value 0x12 contains 0x10, which SendThroughTheRfAdapter uses alone.
    ServicePort rf(direct.port);
    EXPECT_TRUE(rf.hasLinkLayerAdapterConnector());
    // The services talk to the adapter, while the active connector is still the stack beneath it.
    EXPECT_NE(&rf.getConnector(), &rf.getActiveConnector());
    EXPECT_EQ(&rf.getActiveConnector(), direct.port->getStack().get());
    rf.setKernelManager(&kernel.manager);
    EXPECT_FALSE(rf.hasLinkLayerAdapterConnector());
    EXPECT_EQ(&rf.getConnector(), &kernel.manager);
}

// Only connected data sent through the kernel gets the longer time-out. A T_Connect belongs to a
// connection too but carries no data, so it keeps the 1000 ms.
TEST(ServicePortTest, FlowTimeoutGrowsForConnectedDataThroughTheKernel)
{
    ServiceBench kernel;
    ServiceBench direct(ServiceBench::Direct);
    const struct
    {
        const char* what;
        Bytes telegram;
        unsigned int withKernel;
    } cases[] = {
        {"connected data", descriptorRead(true), 10000},
        {"individual data", descriptorRead(false), 1000},
        {"group data", {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x01, 0x01, 0x00, 0x81}, 1000},
        {"T_Connect", SimulatedTransportDevice::request(kDevice, {0x80}), 1000},
    };
    for (const auto& c : cases)
    {
        knx::cemi::TelegramView frame;
        frame.read(c.telegram);
        EXPECT_EQ(kernel.servicePort->getFlowTimeout(frame, 1000), c.withKernel) << c.what;
        // Without a kernel manager the time-out given comes back unchanged for each kind of
        // telegram.
        EXPECT_EQ(direct.servicePort->getFlowTimeout(frame, 1000), 1000u) << c.what;
    }
}

TEST(ServicePortTest, SendOutcomesThroughTheKernel)
{
    const struct
    {
        const char* what;
        bool connected;
        // Runs after the device has been added and before the send, to set up the disturbance;
        // null leaves the bench undisturbed.
        std::function<void(ServiceBench&, test::SimulatedApplicationDevice&)> script;
        Outcome outcome;
    } cases[] = {
        {"confirmed", false, nullptr, {}},
        {"confirmed connected data", true, nullptr, {}},
        {"negative confirmation", false, [](ServiceBench& b, auto&) { b.confirmations->negative = true; },
         {typeid(NegativeConfirmException), 8196}},
        {"device disconnects", true, [](ServiceBench&, auto& d) { d.disconnectAt = 1; },
         {typeid(DisconnectedException), 8208}},
        {"connection rejected", true,
         [](ServiceBench& b, auto& d) {
             // The device turns the connection down, which must be told apart from a T_Connect
             // that fails on the bus. Both cases end with 0x300A, so only the exception type
             // separates them.
             d.acceptConnect = false;
             b.confirmations->delay = std::chrono::milliseconds(50);
         },
         {typeid(kernel::ConnectionFailedRejectedException), 0x300A}},
        {"T_Connect negatively confirmed", true, [](ServiceBench& b, auto&) { b.confirmations->negative = true; },
         {typeid(kernel::ConnectionFailedNoResponseException), 0x300A}},
        {"no confirmation", false, [](ServiceBench& b, auto&) { b.confirmations->confirm = false; },
         {typeid(kernel::ConfirmTimeoutException), 0x300B}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto device = bench.addDevice(kDevice);
        if (c.script)
            c.script(bench, *device);
        const Outcome outcome = send(bench, descriptorRead(c.connected));
        EXPECT_EQ(outcome.type, c.outcome.type);
        EXPECT_EQ(outcome.code, c.outcome.code);
    }
}

// Without the kernel the service port awaits the confirmation itself. A missing one is therefore
// reported as a response time-out with 8196, where the kernel raises its own confirmation time-out
// with 0x300B.
TEST(ServicePortTest, SendOutcomesWithoutTheKernel)
{
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&)> script;
        Outcome outcome;
    } cases[] = {
        {"confirmed", nullptr, {}},
        {"no confirmation within 100 ms", [](ServiceBench& b) { b.confirmations->confirm = false; },
         {typeid(ResponseTimeoutException), 8196}},
        {"negative confirmation", [](ServiceBench& b) { b.confirmations->negative = true; },
         {typeid(NegativeConfirmException), 8196}},
        {"lazy confirmation awaits nothing",
         [](ServiceBench& b) {
             // No confirmation will come, and the send still succeeds because lazy confirmation
             // does not wait for one.
             b.confirmations->confirm = false;
             b.port->setLazyConfirm(true);
         },
         {}},
        {"only the confirmation of another destination",
         [](ServiceBench& b) {
             // The bench's own confirmation is turned off and a scripted one takes its place. It
             // is the read addressed to 0x1106 with its message code changed to 0x2E, that of a
             // confirmation. As the send went to 0x1105, it must not count, and the send times
             // out.
             b.confirmations->confirm = false;
             Bytes other = descriptorRead(false, 0x1106);
             other[0] = 0x2E;
             b.remote->script(SimulatedRemoteDevices::request(kDevice, {0x03, 0x00}), {{other}});
         },
         {typeid(ResponseTimeoutException), 8196}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench(ServiceBench::Direct);
        if (c.script)
            c.script(bench);
        const auto started = Clock::now();
        const Outcome outcome = send(bench, descriptorRead());
        // The bound lies below the 1000 ms passed to the send, so a wait for the whole flow
        // time-out would be noticed.
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(900)) << "no kernel time-out";
        EXPECT_EQ(outcome.type, c.outcome.type);
        EXPECT_EQ(outcome.code, c.outcome.code);
        ASSERT_TRUE(bench.port->bus.waitIdle(1));
        // The telegram is on the bus in every case: these failures concern the confirmation, not
        // the sending.
        EXPECT_EQ(bench.sentTo(kDevice).size(), 1u);
    }
}

TEST(ServicePortTest, SendThroughTheRfAdapter)
{
    ServiceBench bench(ServiceBench::Direct);
    bench.port->setProperty(access::KnxPort::MediaTypes, 0x10);
    bench.port->enableSignals(true);
    // Binds the same port again, now that its media types name RF, so that the service port sets
    // up its adapter.
    bench.servicePort->setAccessPort(bench.port);
    ASSERT_TRUE(bench.servicePort->hasLinkLayerAdapterConnector());
    EXPECT_EQ(send(bench, descriptorRead()).code, 0);
    bench.confirmations->negative = true;
    EXPECT_EQ(send(bench, descriptorRead()).type, std::type_index(typeid(NegativeConfirmException)));
    // Both telegrams went out, the negatively confirmed one included.
    ASSERT_TRUE(bench.port->bus.waitIdle(2));
}

TEST(ServicePortTest, CancellationBeforeASendIsConsumedByIt)
{
    ServiceBench bench;
    bench.addDevice(kDevice);
    bench.servicePort->cancel();
    EXPECT_EQ(send(bench, descriptorRead()).code, 8195);
    // The cancelled send ended before its telegram reached the bus.
    EXPECT_TRUE(bench.port->bus.sent().empty());
    EXPECT_TRUE(bench.servicePort->isCancelRequested());
    // The event was consumed: the next send goes out, while the flag stays until it is reset.
    EXPECT_EQ(send(bench, descriptorRead()).code, 0);
    EXPECT_EQ(bench.sentTo(kDevice).size(), 1u);
    EXPECT_TRUE(bench.servicePort->isCancelRequested());
    bench.servicePort->resetCancelEvent();
    EXPECT_FALSE(bench.servicePort->isCancelRequested());
}

TEST(ServicePortTest, PauseEndsOnCancellation)
{
    // A pause needs neither an access port nor a kernel manager.
    ServicePort port;
    const auto started = Clock::now();
    port.sleep(30);
    // Five milliseconds short of the pause, to allow for timer inaccuracy.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(25));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.cancel();
    });
    EXPECT_THROW(port.sleep(5000), OperationCancelledException);
    canceller.join();
    // Measured from before the first pause, so it covers about 50 ms of intended waiting. Had the
    // second pause run its full length, the total would exceed 5000 ms.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
}

TEST(ServicePortTest, ResponseWaitEndsOnCancellationWithoutAnyTelegram)
{
    // The wait has to notice a cancellation with either kind of connector, although no telegram
    // arrives to wake it.
    for (const auto kind : {ServiceBench::Kernel, ServiceBench::Direct})
    {
        ServiceBench bench(kind);
        connector::ScopedQueueConnectorRxQueue queue(bench.servicePort->getConnector());
        DescriptorResponse response;
        const auto started = Clock::now();
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            bench.servicePort->cancel();
        });
        // Source and destination 0 accept a response from anyone; none comes, so only the
        // cancellation can end the wait early.
        const Outcome outcome = outcomeOf([&] { bench.servicePort->getResponse(queue, response, 5000, 0, 0); });
        canceller.join();
        EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(2000));
    }
}

TEST(ServicePortTest, ACancellationEndsTheKernelsWaitOfConnectedDataAndClosesTheConnection)
{
    using Device = test::SimulatedApplicationDevice;
    const struct
    {
        const char* what;
        /// Keeps the kernel waiting (on), or lets the exchange through again (off).
        std::function<void(ServiceBench&, Device&, bool on)> hold;
        /// The telegrams on the bus once the kernel waits: the T_Connect, then the data.
        std::size_t sent;
    } cases[] = {
        {"for the T_Connect's confirmation", [](ServiceBench& b, Device&, bool on) { b.confirmations->confirm = !on; },
         1},
        {"for the device's T_ACK", [](ServiceBench&, Device& d, bool on) { d.acknowledge = !on; }, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The transport layer's own timers: uncancelled, the kernel waits out the send's flow
        // time-out (10000 ms) or the T_Connect's confirmation time-out, and ends with 0x300B.
        ServiceBench bench(ServiceBench::Kernel, {6000, 3000});
        auto device = bench.addDevice(kDevice);
        // Must be in place before the send, so that the kernel gets stuck at the chosen point.
        c.hold(bench, *device, true);
        std::atomic<bool> waiting{false};
        std::thread canceller([&] {
            // Cancels only once the expected telegrams are on the bus, which shows that the kernel
            // has reached its wait. An earlier cancellation would be consumed before the send, as
            // in CancellationBeforeASendIsConsumedByIt, and would prove nothing about the kernel.
            // The result is stored, and checked after the join.
            waiting = bench.port->bus.waitIdle(c.sent, std::chrono::milliseconds(5000));
            bench.servicePort->cancel();
        });
        const Outcome outcome = send(bench, descriptorRead(true));
        canceller.join();
        ASSERT_TRUE(waiting.load()) << "the cancellation came before the kernel waited";
        EXPECT_EQ(outcome.type, std::type_index(typeid(OperationCancelledException)));
        EXPECT_EQ(outcome.code, 8195);

        // The connection is closed on both ends, so that the next exchange opens a new one.
        EXPECT_FALSE(bench.manager.isConnected(kDevice));
        // One telegram more than before the cancellation: the T_Disconnect that closes the
        // connection.
        ASSERT_TRUE(bench.port->bus.waitIdle(c.sent + 1));
        const auto sent = bench.sentTo(kDevice);
        ASSERT_EQ(sent.size(), c.sent + 1);
        // Octet 1 is the length of the additional information, which lies between the two leading
        // octets and the seven of control fields, addresses and length. With none of it the index
        // is 2 + 0 + 7 = 9, the octet that holds the transport control code.
        EXPECT_EQ(sent.back()[2 + sent.back()[1] + 7], 0x81) << "a T_Disconnect";
        // Polled, since the device handles the T_Disconnect in its own time.
        EXPECT_TRUE(test::eventually([&] { return !device->isConnected(); }));
        c.hold(bench, *device, false);
        EXPECT_EQ(send(bench, descriptorRead(true)).code, 0);
        // One T_Connect from the cancelled exchange and one from the new. A count of 1 would mean
        // that the old connection had been used again.
        EXPECT_EQ(device->connectRequests(), 2u);
    }
}

TEST(ServicePortTest, AWaitThatBeganOnAnOpenPortEndsWhenThePortCloses)
{
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&)> wait;
    } cases[] = {
        {"for a response",
         [](ServiceBench& b) {
             connector::ScopedQueueConnectorRxQueue queue(b.servicePort->getConnector());
             DescriptorResponse response;
             b.servicePort->getResponse(queue, response, 5000, kDevice, 0);
         }},
        // No device holds the address: the kernel waits for the T_ACK of its data.
        {"in the kernel's send of connected data", [](ServiceBench& b) {
             // A named copy, because the send is given a variable and not a temporary.
             Bytes request = descriptorRead(true);
             b.servicePort->sendRequest(request, 1000);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench(ServiceBench::Kernel, {6000, 3000});
        // Has to come before the wait begins: only a wait that saw the port open is ended by its
        // closing, as the last part of this test shows.
        bench.port->setState(connector::Connector::Open);
        const auto started = Clock::now();
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Closing is enough to end the wait; the port need not have reached a closed state.
            bench.port->setState(connector::Connector::Closing);
        });
        const Outcome outcome = outcomeOf([&] { c.wait(bench); });
        closer.join();
        EXPECT_EQ(outcome.type, std::type_index(typeid(access::PortOpenException)));
        EXPECT_EQ(outcome.code, 0x1002);
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1000));
    }
    // The port closes as the kernel hands the telegram down, and its layers refuse it with the
    // kernel's layer error: the close is what the send reports, connectionless or connected.
    for (const bool connected : {false, true})
    {
        SCOPED_TRACE(connected ? "a refused send of connected data" : "a refused connectionless send");
        ServiceBench bench(ServiceBench::Kernel, {6000, 3000});
        bench.addDevice(kDevice);
        bench.port->setState(connector::Connector::Open);
        // The hook runs as the kernel passes the telegram down. It changes the port's state first
        // and then raises the layer error, so the send has both causes before it and must report
        // the closed port.
        bench.manager.beforeSend = [&bench](const Bytes&) {
            bench.port->setState(connector::Connector::Closing);
            kernel::KernelErrorCodes::raiseError(kernel::KernelErrorCodes::ProtocolError, "Link Layer");
        };
        const Outcome outcome = send(bench, descriptorRead(connected));
        EXPECT_EQ(outcome.type, std::type_index(typeid(access::PortOpenException)));
        EXPECT_EQ(outcome.code, 0x1002);
    }
    // A port that was not open when the wait began: the wait runs to its time-out as before.
    ServiceBench closed;
    connector::ScopedQueueConnectorRxQueue queue(closed.servicePort->getConnector());
    DescriptorResponse response;
    // With no open port at the start there is no closing to notice, so the 150 ms pass and the
    // ordinary response time-out follows.
    EXPECT_EQ(outcomeOf([&] { closed.servicePort->getResponse(queue, response, 150, kDevice, 0); }).code, 8196);
}

TEST(ServicePortTest, ResponseWaitSkipsWhatTheRuleRefusesAndTimesOut)
{
    ServiceBench bench;
    // Opened before anything is injected, so that the queue collects all the telegrams.
    connector::ScopedQueueConnectorRxQueue queue(bench.servicePort->getConnector());
    // Telegrams keep arriving, none from the device asked.
    for (int i = 0; i < 5; ++i)
        bench.port->bus.inject(descriptorResponse(0x1106), std::chrono::milliseconds(20 * i));
    DescriptorResponse response;
    // The five responses are injected with delays of 0 to 80 ms, inside the 250 ms wait. Each is a
    // proper response from the wrong device, so the wait must go on past them and end with the
    // time-out.
    const Outcome outcome = outcomeOf([&] { bench.servicePort->getResponse(queue, response, 250, kDevice, 0); });
    EXPECT_EQ(outcome.type, std::type_index(typeid(ResponseTimeoutException)));
    EXPECT_EQ(outcome.code, 8196);

    // Source and destination 0 take the first valid telegram from anyone.
    bench.port->bus.inject(SimulatedRemoteDevices::indication(0x1106, 0, {0x00, 0x80})); // not a response
    // Comes after a telegram that is no response. That one must be skipped even though every
    // sender is accepted, which the source address checked below confirms.
    bench.port->bus.inject(descriptorResponse(0x1107, 0x1201));
    EXPECT_EQ(outcomeOf([&] { bench.servicePort->getResponse(queue, response, 1000, 0, 0); }).code, 0);
    EXPECT_EQ(response.getSrcAddress(), 0x1107);
    EXPECT_EQ(response.getDestAddress(), 0x1201);
}

TEST(TelegramWaitPolicyTest, Acceptance)
{
    // The event and the connector are only needed to construct the policies. Calling isValid
    // judges a telegram directly, with no receiving and no look at the cancellation.
    Poco::Event cancel(Poco::Event::EVENT_AUTORESET);
    connector::Connector connector;
    const struct
    {
        const char* what;
        Bytes telegram;
        // A source or destination of 0 switches that check off; any other value must match the
        // telegram exactly.
        unsigned int source;
        unsigned int destination;
        bool accepted;
    } cases[] = {
        {"from anyone", descriptorResponse(0x1106, 0x0001), 0, 0, true},
        {"from the device", descriptorResponse(kDevice), kDevice, 0, true},
        {"from another device", descriptorResponse(0x1106), kDevice, 0, false},
        {"to the destination", descriptorResponse(kDevice, 0x1201), 0, 0x1201, true},
        {"to another destination", descriptorResponse(kDevice, 0x1202), 0, 0x1201, false},
        {"another service", SimulatedRemoteDevices::indication(kDevice, 0, {0x01, 0x40}), 0, 0, false},
        {"another message code", descriptorRead(), 0, 0, false},
        {"cut short", {0x29, 0x00, 0xBC}, 0, 0, false},
        {"4-bit APCI with descriptor type 0x3F", SimulatedRemoteDevices::indication(kDevice, 0, {0x03, 0x7F}), 0, 0,
         true},
    };
    for (const auto& c : cases)
    {
        // A fresh response for each case, since checking a telegram fills it in. A telegram cut
        // short must simply be refused, and data in the low six bits, as in 0x7F, must not be
        // taken for part of the service code.
        DescriptorResponse response;
        TelegramWaitPolicy policy(cancel, connector, response, c.source, c.destination);
        EXPECT_EQ(policy.isValid(c.telegram), c.accepted) << c.what;
    }

    DescriptorResponse response;
    const Bytes valid = descriptorResponse();
    // A null function counts as having no validator, so the ordinary rules alone decide.
    EXPECT_TRUE(TelegramWaitPolicyWithValidFunc(cancel, connector, response, nullptr).isValid(valid));
    EXPECT_FALSE(TelegramWaitPolicyWithValidFunc(cancel, connector, response, [] { return false; }).isValid(valid));
    // An exception from the validator refuses the telegram and does not leave isValid.
    EXPECT_FALSE(TelegramWaitPolicyWithValidFunc(cancel, connector, response, []() -> bool {
                     throw std::runtime_error("validator failed");
                 }).isValid(valid));
    bool sawFrame = false;
    TelegramWaitPolicyWithValidFunc inspecting(cancel, connector, response, [&] {
        // The validator gets no arguments, so the response must be filled in before it runs. The
        // data byte is the descriptor type, 0 in this telegram.
        sawFrame = response.getDataByte() == 0 && response.getSrcAddress() == kDevice;
        return true;
    });
    EXPECT_TRUE(inspecting.isValid(valid));
    EXPECT_TRUE(sawFrame);
}

// One call of the policy is one step: it takes at most one telegram from the queue and returns
// true only if that telegram is accepted. Packets are routed in beforehand, so the steps need no
// second thread.
TEST(TelegramWaitPolicyTest, EveryStepLooksAtTheCancellation)
{
    Poco::Event cancel(Poco::Event::EVENT_AUTORESET);
    connector::QueueConnector source;
    connector::ScopedQueueConnectorRxQueue queue(source);
    DescriptorResponse response;
    TelegramWaitPolicy policy(cancel, queue, response, kDevice, 0);

    source.routeRx(std::make_shared<access::KnxPacket>(descriptorResponse()));
    EXPECT_TRUE(policy(100));
    source.routeRx(std::make_shared<access::KnxPacket>(descriptorResponse(0x1106)));
    EXPECT_FALSE(policy(100));
    EXPECT_FALSE(policy(10)) << "nothing came";

    // Accepted or not, a cancellation ends the step; it is consumed.
    source.routeRx(std::make_shared<access::KnxPacket>(descriptorResponse()));
    // An acceptable telegram is already waiting, and the cancellation still wins.
    cancel.set();
    EXPECT_THROW(policy(100), OperationCancelledException);
    // Set again, because the step before consumed the event.
    cancel.set();
    EXPECT_THROW(policy(5000), OperationCancelledException) << "without a telegram as well";
    // Shows two things: the event is consumed, and the telegram of the cancelled step is gone from
    // the queue, as it would be accepted now.
    EXPECT_FALSE(policy(10));
}

TEST(TelegramWaitPolicyTest, GivenThePortsFlagTheEventCountsWhileTheFlagIsUp)
{
    Poco::Event cancel(Poco::Event::EVENT_AUTORESET);
    std::atomic<bool> requested{false};
    connector::QueueConnector source;
    connector::ScopedQueueConnectorRxQueue queue(source);
    DescriptorResponse response;
    // This constructor also takes the flag, so a cancellation needs both: the flag raised and the
    // event set.
    TelegramWaitPolicy policy(cancel, requested, queue, response, kDevice, 0);

    // An event without the flag is not looked at, and stays set.
    cancel.set();
    EXPECT_FALSE(policy(10));
    requested = true;
    // The event set earlier is still there, so raising the flag is enough to make it count.
    EXPECT_THROW(policy(10), OperationCancelledException);
    // Consumed: the flag alone ends nothing.
    EXPECT_FALSE(policy(10));
    // The flag is still up, yet without a new event a telegram is accepted as usual.
    source.routeRx(std::make_shared<access::KnxPacket>(descriptorResponse()));
    EXPECT_TRUE(policy(100));
}

TEST(ServicePortManagerTest, OwnsAStartedKernelManagerOverAKnxPort)
{
    auto notKnx = std::make_shared<test::RecordingPort>();
    try
    {
        ServicePortManager manager(notKnx, true);
        // Reached only if the constructor fails to throw, which would otherwise go unnoticed.
        ADD_FAILURE() << "accepted";
    }
    catch (const access::UnsupportedPortTypeException& e)
    {
        EXPECT_EQ(e.message(), "A KNX port is required");
        EXPECT_EQ(e.code(), 4099);
    }

    auto port = std::make_shared<test::SimulatedBusPort>();
    {
        // The block ends the manager's life before the same port is given to another one.
        ServicePortManager manager(port, true);
        EXPECT_EQ(manager.getAccessPort(), port);
        EXPECT_TRUE(manager.getKernelManager().isRunning());
        EXPECT_EQ(&manager.getServicePort()->getKernelManager(), &manager.getKernelManager());
        // A cancellation of the manager is passed on to its service port, so both report it.
        manager.cancel();
        EXPECT_TRUE(manager.isCancelRequested());
        EXPECT_TRUE(manager.getServicePort()->isCancelRequested());
    }

    // With the port's local transport layer, which goes again with the manager.
    port->supportedLayers = 1 | 32;
    // The pointer argument is always null and only carries the type to look for, as a generic
    // lambda cannot be given a type explicitly with ease. The pointer form of dynamic_cast yields
    // null on a mismatch instead of throwing.
    const auto layerIs = [&](auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        return dynamic_cast<const Kind*>(&port->getKnxStack()->getLayer(stack::KnxStack::TransportLayerId)) !=
               nullptr;
    };
    {
        // Replaces the stack's transport layer for as long as the manager lives; its destructor
        // has to put the ordinary one back, which the checks after the block confirm.
        ServicePortManager manager(port, false);
        EXPECT_TRUE(manager.getKernelManager().useTll());
        EXPECT_TRUE(layerIs(static_cast<stack::LocalTransportLayer*>(nullptr)));
    }
    EXPECT_FALSE(layerIs(static_cast<stack::LocalTransportLayer*>(nullptr)));
    EXPECT_TRUE(layerIs(static_cast<stack::KnxTransportLayer*>(nullptr)));
}

} // namespace service_port_test
