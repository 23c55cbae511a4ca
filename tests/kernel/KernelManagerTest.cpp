#include "KernelTestSupport.h"
#include "TransportTelegrams.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"
#include "support/SimulatedTransportDevice.h"
#include "support/TelegramBytes.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "kernel/KernelManager.h"
#include "kernel/core/KernelException.h"
#include "kernel/ll/LinkLayer.h"
#include "kernel/tl/TransportLayer.h"
#include "stack/core/KnxStack.h"
#include "stack/core/KnxTransportLayer.h"
#include "stack/core/LocalTransportLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace tarvo;
using namespace tarvo::kernel;
using test::SimulatedBusPort;
using test::SimulatedConfirmations;
using test::SimulatedRemoteDevices;
using test::SimulatedTransportDevice;
using Clock = std::chrono::steady_clock;

namespace kernel_manager_test {

// Inside the source's namespace, so that the other sources of a unity batch do not see
// the transport telegrams' names.
using namespace tarvo::test::transport;

namespace {

constexpr unsigned int kWait = 2000;

/// A kernel manager over the simulated bus: the interface's confirmations, scripted remote
/// answers and the transport device at kPeer. With the kernel transport layer its timers are
/// short (connection 3000 ms, acknowledgement 250 ms, room for a loaded run); without it the stack is the link
/// layer alone over the port's chain, as with the port's local transport layer.
struct KernelBench
{
    enum Transport
    {
        Kernel,
        Local
    };

    explicit KernelBench(Transport transport = Kernel, kernel::tl::TransportLayerTimeouts timeouts = {3000, 250})
    {
        port->bus.addModel(confirmations);
        port->bus.addModel(remote);
        port->bus.addModel(device);
        if (transport == Kernel)
        {
            manager.addLayer(std::make_shared<LinkLayer>(port));
            manager.addLayer(std::make_shared<kernel::tl::TransportLayer>(timeouts));
        }
        else
        {
            manager.createDefaultLayers(port, false);
        }
        manager.start();
    }
    ~KernelBench() { manager.stop(); }

    /// The telegrams of one transport service sent to an address so far.
    std::size_t sentCount(const std::string& text, std::uint16_t peer = kPeer) const
    {
        const auto sent = port->bus.sent();
        return static_cast<std::size_t>(std::count_if(sent.begin(), sent.end(), [&](const Bytes& bytes) {
            return describe(bytes) == text && static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]) == peer;
        }));
    }

    std::shared_ptr<SimulatedBusPort> port = std::make_shared<SimulatedBusPort>();
    std::shared_ptr<SimulatedConfirmations> confirmations = std::make_shared<SimulatedConfirmations>();
    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    std::shared_ptr<SimulatedTransportDevice> device = std::make_shared<SimulatedTransportDevice>(kPeer);
    KernelManager manager;
};

/// How one call ended: the code (0 for a normal return), the exception's name, display text
/// and message.
struct Outcome
{
    int code = 0;
    std::string name;
    std::string text;
    std::string message;
};

Outcome send(KernelBench& bench, const Bytes& telegram, unsigned int timeout = kWait,
             const KernelManager::CancelCheck& check = {})
{
    try
    {
        bench.manager.sendWithFlowControl(test::knxPacket(telegram), timeout, check);
    }
    catch (const Poco::Exception& e)
    {
        return {e.code(), e.name(), e.displayText(), e.message()};
    }
    return {};
}

/// The services of the telegrams sent to the peer from the n-th telegram on the bus ("req DATA 0").
std::vector<std::string> sentSince(const KernelBench& bench, std::size_t first)
{
    std::vector<std::string> texts;
    const auto sent = bench.port->bus.sent();
    for (std::size_t i = first; i < sent.size(); ++i)
    {
        if (static_cast<std::uint16_t>((sent[i][6] << 8) | sent[i][7]) == kPeer)
            texts.push_back(describe(sent[i]));
    }
    return texts;
}

const std::string kDisconnected = "Connection Disconnected";
const std::string kNoResponse = "Could not open transport layer connection.\nNo confirm from device.";
const std::string kRejected = "Could not open transport layer connection.\nDevice rejected the connection.";
const std::string kNoConfirm = "No confirm from device";
const std::string kNegative = "No response from device (received negative L_Data.con)";

} // namespace

TEST(KernelManagerTest, TelegramsWithoutConnectionCompleteOnTheirOwnConfirmation)
{
    const Bytes otherConfirmation = confirmation({0x03, 0x00}, false, 0x2222);
    const struct
    {
        const char* what;
        Bytes telegram;
        std::function<void(KernelBench&)> script;
        int code;
        std::string name;
    } cases[] = {
        {"group, positive confirmation", groupWrite(), nullptr, 0, ""},
        {"individual unnumbered", request({0x03, 0x00}), nullptr, 0, ""},
        {"negative confirmation", groupWrite(), [](KernelBench& b) { b.confirmations->negative = true; }, 0x3006,
         kNegative},
        {"no confirmation", groupWrite(), [](KernelBench& b) { b.confirmations->confirm = false; }, 0x300B,
         kNoConfirm},
        {"another destination's confirmation first", groupWrite(),
         [&](KernelBench& b) {
             b.confirmations->delay = std::chrono::milliseconds(30);
             b.remote->script(SimulatedRemoteDevices::request(0x0A01, {0x00, 0x81}), {{otherConfirmation}});
         },
         0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KernelBench bench;
        if (c.script)
            c.script(bench);
        const Outcome outcome = send(bench, c.telegram, 300);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.name, c.name);
        EXPECT_EQ(bench.sentCount("req CONNECT"), 0u);
        ASSERT_FALSE(bench.port->bus.sent().empty());
        EXPECT_EQ(bench.port->bus.sent().front(), c.telegram);
    }
}

TEST(KernelManagerTest, FirstConnectedTelegramOpensTheConnectionOnce)
{
    // The transport layer's own time-outs: the exchange has no repetition in it, however long a
    // loaded run takes to carry a T_ACK.
    KernelBench bench(KernelBench::Kernel, {6000, 3000});
    connector::ScopedQueueConnectorRxQueue answers(bench.manager);
    std::vector<std::string> seen;
    // Waits (bounded) until the caller's own queue has brought the text.
    auto answered = [&](const std::string& text) {
        const auto deadline = Clock::now() + std::chrono::seconds(3);
        while (std::count(seen.begin(), seen.end(), text) == 0 && Clock::now() < deadline)
        {
            try
            {
                seen.push_back(describe(answers.waitReceive(50)->getBuffer()));
            }
            catch (const Poco::TimeoutException&)
            {
                // Nothing yet; the deadline bounds the wait.
            }
        }
        return std::count(seen.begin(), seen.end(), text) != 0;
    };
    for (std::uint8_t call = 0; call < 3; ++call)
    {
        EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0) << int(call);
        // As a service does, the next request waits for the device's answer to this one. The
        // kernel hands the answer up only after its T_ACK has gone down to the bus, so the device
        // has the acknowledgement before the next request and answers that with its next number.
        ASSERT_TRUE(answered("ind DATA " + std::to_string(call))) << int(call);
    }
    EXPECT_EQ(bench.sentCount("req CONNECT"), 1u);
    EXPECT_TRUE(bench.manager.isConnected(kPeer));
    EXPECT_EQ(bench.device->receivedSequence(), (std::vector<std::uint8_t>{0, 1, 2}));

    // The device's answers reached the caller's own queue once each, and each was acknowledged
    // once with its own number.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "ind DATA 0"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "ind DATA 1"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "con DATA 1"), 1);
    ASSERT_TRUE(test::eventually([&] { return bench.device->acknowledgements().size() >= 3; }));
    EXPECT_EQ(bench.device->acknowledgements(), (std::vector<std::uint8_t>{0, 1, 2}));
}

TEST(KernelManagerTest, ConnectedTelegramOutcomesAgainstTheDevice)
{
    const struct
    {
        const char* what;
        std::function<void(KernelBench&)> script;
        unsigned int calls; // the outcome is that of the last call; the earlier ones succeed
        int code;
        std::string name;
        std::size_t dataSends; // of the last call
    } cases[] = {
        {"acknowledged and answered", nullptr, 1, 0, "", 1},
        {"acknowledged, never answered", [](KernelBench& b) { b.device->answerRequests = false; }, 2, 0, "", 1},
        {"device disconnects instead of acknowledging", [](KernelBench& b) { b.device->disconnectAt = 1; }, 1,
         0x3004, kDisconnected, 1},
        {"never acknowledged, no sign of life", [](KernelBench& b) { b.device->acknowledge = false; }, 1, 0x300A,
         kNoResponse, 4},
        {"stops acknowledging after a sign of life", [](KernelBench& b) { b.device->acknowledgeOnly = 1; }, 2,
         0x3004, kDisconnected, 4},
        {"connection rejected",
         [](KernelBench& b) {
             b.device->acceptConnect = false;
             // The device's T_Disconnect comes before the interface confirms the T_Connect.
             b.confirmations->delay = std::chrono::milliseconds(50);
         },
         1, 0x300A, kRejected, 0},
        {"T_Connect negatively confirmed", [](KernelBench& b) { b.confirmations->negative = true; }, 1, 0x300A,
         kNoResponse, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        KernelBench bench;
        if (c.script)
            c.script(bench);
        for (unsigned int call = 1; call < c.calls; ++call)
            ASSERT_EQ(send(bench, request(dataTpdu(0))).code, 0);
        const std::size_t before = bench.device->dataTelegrams();
        const auto started = Clock::now();
        const Outcome outcome = send(bench, request(dataTpdu(0)));
        EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kWait));
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.name, c.name);
        EXPECT_EQ(bench.device->dataTelegrams() - before, c.dataSends);
        EXPECT_EQ(bench.sentCount("req CONNECT"), 1u);
        if (c.code != 0)
        {
            EXPECT_EQ(outcome.text, c.name); // no message of their own
            EXPECT_TRUE(test::eventually([&] { return !bench.manager.isConnected(kPeer); }));
        }
    }
}

TEST(KernelManagerTest, AConnectedExchangeGivenUpLeavesNoRecordAndTheNextTelegramConnectsAnew)
{
    using Texts = std::vector<std::string>;
    /// Gives the exchange up from the first look after 150 ms on.
    const auto giveUpAfter150Ms = [] {
        const auto deadline = Clock::now() + std::chrono::milliseconds(150);
        return KernelManager::CancelCheck([deadline] {
            if (Clock::now() >= deadline)
                throw Poco::IllegalStateException("given up", 77);
        });
    };
    const struct
    {
        const char* what;
        /// Makes the exchange fail, once the connection is open when `opened`.
        std::function<void(KernelBench&)> fail;
        bool opened;
        unsigned int timeout;
        bool cancelled;
        int code;
        /// What went to the peer from the failing call on, the T_Disconnect of the record last.
        Texts sent;
        /// Lets the next exchange through.
        std::function<void(KernelBench&)> mend;
    } cases[] = {
        {"the T_Connect is not confirmed", [](KernelBench& b) { b.confirmations->confirm = false; }, false, kWait,
         false, 0x300B, {"req CONNECT", "req DISCONNECT"}, [](KernelBench& b) { b.confirmations->confirm = true; }},
        {"the device does not acknowledge within the time-out", [](KernelBench& b) { b.device->acknowledge = false; },
         false, 300, false, 0x300B, {"req CONNECT", "req DATA 0", "req DISCONNECT"},
         [](KernelBench& b) { b.device->acknowledge = true; }},
        // The interface confirms neither the data nor anything after it, as a server that stopped.
        {"the interface does not confirm the data",
         [](KernelBench& b) {
             b.port->setLDataConfirmTimeout(150);
             b.port->waitForConfirm = true;
             b.confirmations->confirm = false;
             b.device->acknowledge = false;
         },
         true, kWait, false, 0x100A, {"req DATA 1", "req DISCONNECT"},
         [](KernelBench& b) {
             b.confirmations->confirm = true;
             b.device->acknowledge = true;
         }},
        {"given up while the T_Connect waits for its confirmation",
         [](KernelBench& b) { b.confirmations->confirm = false; }, false, kWait, true, 77,
         {"req CONNECT", "req DISCONNECT"}, [](KernelBench& b) { b.confirmations->confirm = true; }},
        {"given up while the data waits for its T_ACK", [](KernelBench& b) { b.device->acknowledge = false; }, false,
         kWait, true, 77, {"req CONNECT", "req DATA 0", "req DISCONNECT"},
         [](KernelBench& b) { b.device->acknowledge = true; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The layer's own timers do not end the connection while a case runs.
        KernelBench bench(KernelBench::Kernel, {6000, 3000});
        test::LogCapture log({"knx.kernel.TransportLayer"}, Poco::Message::PRIO_INFORMATION);
        if (c.opened)
        {
            ASSERT_EQ(send(bench, request(dataTpdu(0))).code, 0);
            // The device's answer has been acknowledged: nothing more goes out before the case.
            ASSERT_TRUE(test::eventually([&] { return bench.sentCount("req ACK 0") == 1; }));
            ASSERT_TRUE(bench.port->bus.waitIdle(bench.port->bus.sent().size()));
        }
        const std::size_t before = bench.port->bus.sent().size();
        const unsigned int connects = bench.device->connectRequests();
        c.fail(bench);
        const auto check = c.cancelled ? giveUpAfter150Ms() : KernelManager::CancelCheck();
        const Outcome outcome = send(bench, request(dataTpdu(0)), c.timeout, check);
        EXPECT_EQ(outcome.code, c.code) << outcome.text;
        // The record has gone before the call returned.
        EXPECT_EQ(log.count("Removing connection 0x1105"), 1u);
        EXPECT_FALSE(bench.manager.isConnected(kPeer));
        EXPECT_TRUE(bench.port->bus.waitIdle(before + c.sent.size()));
        EXPECT_EQ(sentSince(bench, before), c.sent);

        // The next telegram starts from a closed connection: a T_Connect, then the data (and the
        // acknowledgement of the device's answer, which may follow).
        c.mend(bench);
        const std::size_t retried = bench.port->bus.sent().size();
        EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0);
        Texts retry = sentSince(bench, retried);
        retry.resize(std::min<std::size_t>(retry.size(), 2));
        EXPECT_EQ(retry, (Texts{"req CONNECT", "req DATA 0"}));
        EXPECT_EQ(bench.device->connectRequests(),
                  connects + static_cast<unsigned int>(std::count(c.sent.begin(), c.sent.end(), "req CONNECT")) + 1);
        EXPECT_TRUE(bench.manager.isConnected(kPeer));
    }
}

TEST(KernelManagerTest, ATelegramRejectedWhileAnotherWaitsForItsAcknowledgementLeavesThatExchangeAlone)
{
    KernelBench bench(KernelBench::Kernel, {6000, 3000});
    ASSERT_EQ(send(bench, request(dataTpdu(0))).code, 0);
    ASSERT_TRUE(test::eventually([&] { return bench.sentCount("req ACK 0") == 1; }));
    ASSERT_TRUE(bench.port->bus.waitIdle(bench.port->bus.sent().size()));
    bench.device->delay = std::chrono::milliseconds(300);
    auto first = std::async(std::launch::async, [&] { return send(bench, request(dataTpdu(0))); });
    // The first exchange's data is on its way: the connection waits for its T_ACK.
    ASSERT_TRUE(test::eventually([&] { return bench.sentCount("req DATA 1") == 1; }));
    const Outcome second = send(bench, request(dataTpdu(0)));
    EXPECT_EQ(second.code, 0x3005);
    EXPECT_EQ(second.message, "Layer: Transport Layer Error: Rejected");
    EXPECT_EQ(first.get().code, 0);
    EXPECT_TRUE(bench.manager.isConnected(kPeer));
    EXPECT_EQ(bench.sentCount("req DISCONNECT"), 0u);
}

TEST(KernelManagerTest, TheHundredAndFirstConnectionIsRefusedByTheTransportLayer)
{
    KernelBench bench(KernelBench::Kernel, {20000, 3000});
    for (std::uint16_t peer = 0x2000; peer < 0x2000 + 100; ++peer)
        bench.manager.send(test::knxPacket(request(connectTpdu(), peer)));
    const Outcome outcome = send(bench, request(dataTpdu(0)));
    EXPECT_EQ(outcome.code, 0x3009);
    EXPECT_EQ(outcome.message, "Layer: Transport Layer Error: No More Connections");
    EXPECT_EQ(bench.sentCount("req CONNECT"), 0u);
}

TEST(KernelManagerTest, BadPacketsFailBeforeAnythingIsSent)
{
    KernelBench bench;
    test::expectPocoFailure<Poco::NullPointerException>([&] { bench.manager.sendWithFlowControl(nullptr, kWait); },
                                                        "knxPacket");
    EXPECT_THROW(bench.manager.sendWithFlowControl(test::knxPacket({0x11, 0x00}), kWait), Poco::Exception);
    EXPECT_TRUE(bench.port->bus.sent().empty());
}

TEST(KernelManagerTest, StopDisconnectsEveryDeviceInAscendingAddressOrder)
{
    KernelBench bench;
    bench.port->bus.addModel(std::make_shared<SimulatedTransportDevice>(0x1107));
    EXPECT_EQ(send(bench, request(dataTpdu(0), 0x1107)).code, 0);
    EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0);
    connector::PacketNotificationQueue user;
    bench.manager.addQueue(&user);
    bench.manager.stop();
    bench.manager.removeQueue(&user);
    ASSERT_TRUE(bench.port->bus.waitIdle(0));
    const auto sent = bench.port->bus.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(describe(sent[sent.size() - 2]), "req DISCONNECT");
    EXPECT_EQ(sent[sent.size() - 2][7], 0x05);
    EXPECT_EQ(describe(sent.back()), "req DISCONNECT");
    EXPECT_EQ(sent.back()[7], 0x07);
    EXPECT_FALSE(bench.device->isConnected());

    std::vector<std::uint16_t> indicated;
    while (auto item = user.wait(0))
    {
        const auto& bytes = static_cast<const connector::Packet&>(*item->getPacket()).getBuffer();
        if (describe(bytes) == "ind DISCONNECT")
            indicated.push_back(static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]));
    }
    EXPECT_EQ(indicated, (std::vector<std::uint16_t>{0x1105, 0x1107}));
}

TEST(KernelManagerLocalTransportTest, ConnectionIsRecordedByTheManagerAndForgottenWhenTheDeviceDisconnects)
{
    KernelBench bench(KernelBench::Local);
    EXPECT_TRUE(bench.manager.useTll());
    // The chain's local transport layer confirms the T_Connect itself and keeps it off the bus;
    // the data goes down as T_Data_Connected.req with its addresses cleared.
    EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0);
    EXPECT_TRUE(bench.manager.isConnected(kPeer));
    ASSERT_TRUE(bench.port->bus.waitIdle(1));
    const auto sent = bench.port->bus.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}));

    // The device ends the connection: the record goes, so the next telegram opens a new one.
    bench.port->bus.inject(indication(disconnectTpdu()));
    ASSERT_TRUE(test::eventually([&] { return !bench.manager.isConnected(kPeer); }));
    EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0);
    EXPECT_TRUE(bench.manager.isConnected(kPeer));

    // A disconnect the user asks for ends the record as well.
    const Outcome outcome = send(bench, request(disconnectTpdu()));
    EXPECT_EQ(outcome.code, 0x3004);
    EXPECT_FALSE(bench.manager.isConnected(kPeer));
    EXPECT_EQ(send(bench, request(dataTpdu(0))).code, 0);
    EXPECT_TRUE(bench.manager.isConnected(kPeer));
    EXPECT_EQ(bench.sentCount("req CONNECT"), 0u);
}

TEST(KernelManagerLayersTest, DefaultLayersWithTheKernelTransportLayer)
{
    auto port = std::make_shared<SimulatedBusPort>();
    const stack::AbstractLayer* before = &port->getKnxStack()->getLayer(stack::KnxStack::TransportLayerId);
    KernelManager manager;
    manager.createDefaultLayers(port, true);
    EXPECT_EQ(manager.getLayerCount(), 2u);
    EXPECT_FALSE(manager.useTll());
    const stack::AbstractLayer& chainLayer = port->getKnxStack()->getLayer(stack::KnxStack::TransportLayerId);
    EXPECT_NE(dynamic_cast<const stack::KnxTransportLayer*>(&chainLayer), nullptr);
    EXPECT_NE(&chainLayer, before);

    KernelManager linkOnly;
    linkOnly.createDefaultLayers(port, false);
    EXPECT_EQ(linkOnly.getLayerCount(), 1u);
    EXPECT_TRUE(linkOnly.useTll());
    EXPECT_NE(dynamic_cast<const stack::LocalTransportLayer*>(
                  &port->getKnxStack()->getLayer(stack::KnxStack::TransportLayerId)),
              nullptr);

    // Back to the kernel's transport layer: a fresh pass-through layer replaces the local one.
    KernelManager again;
    again.createDefaultLayers(port, true);
    const stack::AbstractLayer& fresh = port->getKnxStack()->getLayer(stack::KnxStack::TransportLayerId);
    EXPECT_EQ(dynamic_cast<const stack::LocalTransportLayer*>(&fresh), nullptr);
    EXPECT_NE(dynamic_cast<const stack::KnxTransportLayer*>(&fresh), nullptr);
    EXPECT_THROW(linkOnly.createDefaultLayers(nullptr, true), Poco::NullPointerException);
}

} // namespace kernel_manager_test
