#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/usb/UsbPacket.h"
#include "access/usb/UsbPort.h"
#include "access/usb/UsbPortTransport.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/EventRecorder.h"
#include "support/FakeHiddev.h"
#include "support/LogCapture.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <boost/signals2.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

using namespace tarvo::access;
using tarvo::connector::Packet;
using tarvo::connector::ScopedQueueConnectorRxQueue;
using tarvo::io::usb::UsbDriverEnumerator;
using tarvo::io::usb::UsbVendors;
using tarvo::test::Bytes;
using tarvo::test::EventRecorder;
using tarvo::test::FakeHiddev;
using tarvo::test::hexText;
using tarvo::test::LogCapture;
using tarvo::test::ScopedFakeHiddev;

namespace {

constexpr std::uint32_t Vendor = 0x147B;
constexpr std::uint32_t Product = 0x5120;

/// A transfer as "Get 03", "Set 05 03", "PropRead 8/64", "PropWrite 8/52 00" or the
/// message code and length of another telegram.
std::string describe(const FakeHiddev::Transfer& t)
{
    const Bytes& b = t.body;
    if (t.protocol == 15)
        return fmt::format("{} {}", t.service == 1 ? "Get" : t.service == 3 ? "Set" : "Feature", hexText(b));
    if (b.size() >= 7 && (b[0] == 0xFC || b[0] == 0xF6))
    {
        const std::string head = fmt::format("{} {}/{}", b[0] == 0xFC ? "PropRead" : "PropWrite", (b[1] << 8) | b[2], b[4]);
        return b.size() == 7 ? head : head + " " + hexText(Bytes(b.begin() + 7, b.end()));
    }
    return fmt::format("{:02X} ({} octets)", b.empty() ? 0 : b[0], b.size());
}

std::vector<std::string> describeFrom(const std::vector<FakeHiddev::Transfer>& transfers, std::size_t first)
{
    std::vector<std::string> texts;
    for (std::size_t i = first; i < transfers.size(); ++i)
        texts.push_back(describe(transfers[i]));
    return texts;
}

/// A cEMI L_Data.req group write of `data` octets of `mark`: 11 + data octets in all.
Bytes groupWrite(std::uint8_t mark, std::size_t data)
{
    Bytes t = {0x11, 0x00, 0xBC, 0xE0, 0x11, 0x05, 0x09, 0x01, static_cast<std::uint8_t>(data + 1), 0x00, 0x80};
    t.insert(t.end(), data, mark);
    return t;
}

/// Bounded wait until the condition holds.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t countOf(const std::vector<unsigned long>& events, unsigned long event)
{
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

class UsbPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UsbVendors::instance().clear();
        UsbVendors::instance().appendDevices({{Vendor, Product}, UsbPort::SlowFeatureInterfaces.front()});
        fake->addNode("/dev/usb/hiddev0", {Vendor, Product});
        fake->loadCemiInterface();
        UsbDriverEnumerator::instance().enumerate();
    }
    void TearDown() override
    {
        port.reset();
        UsbVendors::instance().clear();
        UsbDriverEnumerator::instance().enumerate();
    }

    /// A node at hiddev1 and the enumerator's list refreshed.
    void addSecondNode(FakeHiddev::Node node)
    {
        fake->addNode("/dev/usb/hiddev1", node);
        UsbDriverEnumerator::instance().enumerate();
    }

    ScopedFakeHiddev fake;
    std::shared_ptr<UsbPort> port = std::make_shared<UsbPort>();
};

} // namespace

TEST_F(UsbPortTest, FreshPortHasItsTypeAndNoTransport)
{
    EXPECT_EQ(port->getProperty("port.type").toString(), "knx.usb");
    EXPECT_EQ(port->getProperty("port.type_description").toString(), "KNX USB");
    EXPECT_EQ(port->getProperty(KnxPort::Protocol).convert<unsigned int>(), 0u);
    EXPECT_EQ(port->getProperty(KnxPort::Layer).convert<unsigned int>(), 0u);
    EXPECT_EQ(port->getUsbIndex(), 0u);
    EXPECT_EQ(port->getDescription(), "USB1");
    EXPECT_TRUE(port->isEnumerable());
    EXPECT_TRUE(port->isSideEffectFreeEnumerable());
    EXPECT_FALSE(port->isOpen());
    tarvo::test::expectPocoFailure<Poco::NullPointerException>([&] { port->getTransport(); }, "transport_");
    tarvo::test::expectPocoFailure<Poco::NullPointerException>([&] { port->getUsbVendorId(); }, "transport_");

    LogCapture log({"tarvo.access.UsbPort"});
    Bytes value{9};
    port->readFeature(UsbPort::FeatureMaskVersion, value);
    EXPECT_EQ(value, Bytes{9});
    EXPECT_EQ(log.count("readFeature but transport is not open. Ignore it"), 1u);

    // With a protocol but no transport the reports are dropped, the telegram still shows as sent.
    port->setProperty(KnxPort::Protocol, Poco::UInt32(4));
    std::atomic<int> sent{0};
    boost::signals2::scoped_connection c = port->getPacketSignalTx().connect([&](std::shared_ptr<Packet>) { ++sent; });
    port->enableSignals(true);
    port->sendKnxToBus(std::make_shared<KnxPacket>(groupWrite(1, 60)));
    EXPECT_EQ(log.count("sendKnxToBus but transport is not open. Ignore it"), 2u);
    EXPECT_TRUE(eventually([&] { return sent == 1; }));
    EXPECT_TRUE(fake->sentReports().empty());
    port->enableSignals(false); // delivers what is queued before `sent` goes
}

TEST_F(UsbPortTest, OpenReadsTheBusStateFirstAndTheAddressLastAndCloseWritesLayerNone)
{
    EventRecorder events(*port);
    port->open(0);
    ASSERT_TRUE(port->isOpen());
    const std::vector<std::string> opening = {
        "Get 03",            // bus state, before the common KNX sequence
        "Get 01",            // supported EMI types
        "Set 05 03",         // active EMI type cEMI
        "Get 05",            // read back
        "PropRead 8/64",     // supported communication modes
        "PropWrite 8/52 00", // link layer
        "PropRead 8/52",     // read back
        "PropRead 8/51",     // medium
        "PropRead 0/56",     // maximum APDU length
        "PropRead 0/57",     // individual address, last
        "PropRead 0/58",
    };
    EXPECT_EQ(describeFrom(fake->sentTransfers(), 0), opening);

    ASSERT_TRUE(events.waitFor(KnxPort::EventOpened));
    std::vector<unsigned long> order;
    for (unsigned long e : events.events())
        if (e == KnxPort::EventOpening || e == KnxPort::EventBusConnected || e == KnxPort::EventOpened)
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<unsigned long>{1, 6, 2}));
    EXPECT_EQ(port->getKnxBusState(), KnxPort::KnxBusStates::Connected);
    EXPECT_EQ(port->getProperty(KnxPort::Protocol).convert<unsigned int>(), 4u);
    EXPECT_EQ(port->getProperty(KnxPort::SupportedLayers).convert<unsigned int>(), 0x8007u);
    EXPECT_EQ(port->getProperty(KnxPort::IndividualAddress).convert<unsigned int>(), 0x1105u);
    EXPECT_EQ(port->getProperty(KnxPort::MaxApduLength).convert<unsigned int>(), 254u);
    EXPECT_EQ(port->getDescription(), "USB1 (TP)  1. 1.  5");
    EXPECT_EQ(port->getUsbVendorId(), Vendor);
    EXPECT_EQ(port->getProperty(UsbPort::UsbProductId).convert<unsigned int>(), Product);

    std::size_t mark = fake->sentTransfers().size();
    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(describeFrom(fake->sentTransfers(), mark), (std::vector<std::string>{"PropWrite 8/52 FF", "PropRead 8/52"}));
    EXPECT_EQ(fake->getProperty(8, 52), Bytes{0xFF});
    EXPECT_EQ(fake->openDescriptors(), 0);

    // The next open binds a new transport and learns the address afresh.
    fake->setProperty(0, 58, {0x07});
    mark = fake->sentTransfers().size();
    port->open(0);
    const auto reopening = describeFrom(fake->sentTransfers(), mark);
    ASSERT_GE(reopening.size(), 2u);
    EXPECT_EQ(reopening.front(), "Get 03");
    EXPECT_EQ(reopening.back(), "PropRead 0/58");
    EXPECT_EQ(port->getIndividualAddress(), 0x1107u);
}

TEST_F(UsbPortTest, SupportedEmiTypesMapToProtocols)
{
    struct Case
    {
        Bytes emiTypes;
        unsigned int protocols;
    };
    const Case cases[] = {
        {{0x00, 0x05}, 1 + 4 + 16}, // EMI1 and cEMI; "none" with EMI1
        {{0x00, 0x04}, 4},          // cEMI only
        {{0x00, 0x01}, 1 + 16},     // EMI1 only
        {{0x00, 0x07}, 1 + 4 + 16}, // EMI2 dropped
        {{0x00, 0x02}, 0},          // EMI2 only: non-zero, so asked once, but nothing this port speaks
    };
    for (const Case& c : cases)
    {
        fake->setFeature(1, c.emiTypes);
        const std::size_t mark = fake->sentTransfers().size();
        port = std::make_shared<UsbPort>();
        try
        {
            port->open(0);
        }
        catch (const Poco::Exception&)
        {
            // EMI-only interfaces need management this test does not look at.
        }
        EXPECT_EQ(port->getProperty(KnxPort::SupportedProtocols).convert<unsigned int>(), c.protocols)
            << hexText(c.emiTypes);
        const auto sent = describeFrom(fake->sentTransfers(), mark);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "Get 01"), 1) << hexText(c.emiTypes);
    }
    // The EMI2-only interface gives no protocol to choose.
    tarvo::test::expectPocoFailure<NoPreferredProtocolFoundException>([&] { std::make_shared<UsbPort>()->open(0); },
                                                                      "supported protocols 0");
}

TEST_F(UsbPortTest, ZeroSupportedEmiTypesAreAskedFourTimesAndTheFailedOpenReleasesTheDevice)
{
    fake->setFeature(1, {0x00, 0x00});
    LogCapture log({"tarvo.access.UsbPort"});
    try
    {
        port->open(0);
        FAIL() << "opened without a protocol";
    }
    catch (const NoPreferredProtocolFoundException& e)
    {
        EXPECT_EQ(e.code(), 4131);
    }
    const auto sent = describeFrom(fake->sentTransfers(), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Get 01"), 4);
    EXPECT_EQ(log.count("Warning! Rcvd supported protocols is 0. Try it again."), 3u);
    EXPECT_EQ(log.count("rcvd supported protocols is 0"), 1u);

    // The failed open closed again: without cEMI the active EMI type goes back to none.
    EXPECT_EQ(sent.back(), "Set 05 00");
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(fake->openDescriptors(), 0);
    // Opening again runs the sequence again (no no-op on a half-open port); the cached
    // supported protocols hold until the properties are reset.
    fake->setFeature(1, {0x00, 0x04});
    EXPECT_THROW(port->open(0), NoPreferredProtocolFoundException);
    EXPECT_FALSE(port->isOpen());
    port->resetProperties();
    port->open(0);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->getProtocol(), 4u);
}

TEST_F(UsbPortTest, DeviceThatCannotBeOpenedFailsTheOpen)
{
    FakeHiddev::Node failing{static_cast<std::uint16_t>(Vendor), static_cast<std::uint16_t>(Product)};
    failing.opensBeforeFailure = 1; // listed, then gone
    addSecondNode(failing);
    struct Case
    {
        int index;
        std::string message;
        unsigned int lastError;
    };
    const Case cases[] = {
        {3, "Failed to open port", 3},   // not in the list: the index is the code
        {1, "Unable to open device", 1}, // code 0 is recorded as 1
    };
    for (const Case& c : cases)
    {
        port = std::make_shared<UsbPort>();
        EventRecorder events(*port);
        LogCapture log({"tarvo.access.UsbPort"});
        try
        {
            port->open(c.index);
            FAIL() << c.message;
        }
        catch (const Poco::IOException& e)
        {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(port->getLastErrorCode(), c.lastError) << c.message;
        EXPECT_TRUE(events.contains(KnxPort::EventError)) << c.message;
        EXPECT_EQ(log.count("Error in openImpl(): I/O error: " + c.message), 1u);
        EXPECT_EQ(fake->openDescriptors(), 0);
    }
    port->open(0);
    EXPECT_TRUE(port->isOpen());
}

TEST_F(UsbPortTest, SendAndReceiveRoundTrip)
{
    port->open(0);
    EventRecorder events(*port);
    ScopedQueueConnectorRxQueue queue(*port);
    std::vector<std::shared_ptr<Packet>> sent;
    std::mutex sentMutex;
    boost::signals2::scoped_connection c = port->getPacketSignalTx().connect([&](std::shared_ptr<Packet> p) {
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.push_back(p);
    });

    // A local M_PropRead of the maximum APDU length, answered by the interface.
    port->send(std::make_shared<KnxPacket>(tarvo::test::hex("FC 0000 01 38 10 01")));
    const auto answer = tarvo::connector::waitPacket(queue, 1000, [](const std::shared_ptr<Packet>& p) {
        const auto k = KnxPacket::convert(p);
        return k && !k->getBuffer().empty() && k->getBuffer()[0] == 0xFB;
    });
    EXPECT_EQ(hexText(answer->getBuffer()), "FB 00 00 01 38 10 01 00 FE");

    // An L_Data.req long enough for two reports returns once the interface confirmed it.
    const Bytes telegram = groupWrite(0x5A, 60);
    port->send(std::make_shared<KnxPacket>(telegram));
    EXPECT_TRUE(events.waitFor(KnxPort::EventConfirmReceived));
    EXPECT_FALSE(events.contains(KnxPort::EventConfirmTimeout));
    const auto transfers = fake->sentTransfers();
    EXPECT_EQ(transfers.back().protocol, 1);
    EXPECT_EQ(transfers.back().service, 3); // the cEMI EMI id
    EXPECT_EQ(transfers.back().body, telegram);
    EXPECT_TRUE(events.waitFor(KnxPort::EventTelegramReceived));
    // Shown as sent once, in cEMI form and not as reports (the open's own requests may
    // still be delivered to the slot on a loaded machine).
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(sentMutex);
        return std::count_if(sent.begin(), sent.end(), [&](const auto& p) { return p->getBuffer() == telegram; }) == 1;
    }));
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const auto& p) { return p->getBuffer().size() == 64; }));
    }

    // Raw reports show on the port only when asked for.
    port->setRouteTransportPacket(true);
    port->send(std::make_shared<KnxPacket>(tarvo::test::hex("FC 0000 01 38 10 01")));
    const auto raw = tarvo::connector::waitPacket(
        queue, 1000, [](const std::shared_ptr<Packet>& p) { return static_cast<bool>(UsbPacket::convert(p)); });
    EXPECT_EQ(raw->getBuffer().size(), 64u);
    port->close(); // the sent reports are delivered before `sent` goes
}

TEST_F(UsbPortTest, FailedSendsReachTheSenderAsThePortsError)
{
    port->open(0);
    port->setLDataConfirmTimeout(100);
    struct Case
    {
        const char* name;
        std::function<void()> breakDevice;
        unsigned int code;
    };
    const Case cases[] = {
        {"no confirmation", [&] { fake->setSilent(true); }, 4106},
        {"driver error", [&] { fake->failSetUsages(true); }, 1},
    };
    for (const Case& c : cases)
    {
        c.breakDevice();
        LogCapture log({"tarvo.access.UsbPort"});
        EventRecorder events(*port);
        EXPECT_THROW(port->send(std::make_shared<KnxPacket>(groupWrite(1, 1))), Poco::Exception) << c.name;
        EXPECT_EQ(port->getLastErrorCode(), c.code) << c.name;
        EXPECT_EQ(log.count("Error in txImpl, "), 1u) << c.name;
        EXPECT_TRUE(events.waitFor(KnxPort::EventError)) << c.name;
    }
    fake->setSilent(false);
    fake->failSetUsages(false);
}

TEST_F(UsbPortTest, EmiTypesMapBetweenPortAndInterface)
{
    const std::pair<unsigned int, std::uint8_t> mapped[] = {{1, 1}, {4, 3}, {16, 0}};
    for (const auto& [protocol, emiType] : mapped)
    {
        EXPECT_EQ(port->convertEmiTypeToInterfaceFormat(protocol), emiType);
        EXPECT_EQ(port->convertEmiTypeToInternalFormat(emiType), protocol);
    }
    EventRecorder events(*port);
    port->enableSignals(true);
    for (unsigned int protocol : {2u, 0u, 8u}) // EMI2 among them: this port does not speak it
        EXPECT_THROW(port->convertEmiTypeToInterfaceFormat(protocol), UnsupportedProtocolException) << protocol;
    for (std::uint8_t emiType : {2, 4})
        EXPECT_THROW(port->convertEmiTypeToInternalFormat(emiType), UnsupportedProtocolException) << int(emiType);
    EXPECT_EQ(port->getLastErrorCode(), 0x1004u);
    EXPECT_TRUE(events.waitFor(KnxPort::EventError));
}

TEST_F(UsbPortTest, ManufacturerIdOfAnEmiInterfaceComesFromTheFeatureService)
{
    fake->setFeature(4, {0x00, 0xFA});
    fake->setProperty(0, 12, {0x00, 0x83});
    port->open(0);
    EXPECT_EQ(port->getManufacturerId(), 0x83u); // cEMI: the device object answers

    // As an EMI interface would be asked (this simulated one speaks cEMI only, so no
    // telegram may go out while the port believes otherwise).
    port->setProperty(KnxPort::Protocol, Poco::UInt32(1));
    port->removeProperty(KnxPort::ManufacturerId);
    EXPECT_EQ(port->getManufacturerId(), 0xFAu);
    port->setProperty(KnxPort::Protocol, Poco::UInt32(4));
}

TEST_F(UsbPortTest, AnswerToAnotherFeatureIsUnexpected)
{
    port->open(0);
    fake->answerFeatureAs(UsbPort::FeatureMaskVersion, UsbPort::FeatureBusConnectionState);
    EventRecorder events(*port);
    Bytes value{9};
    try
    {
        port->readFeature(UsbPort::FeatureMaskVersion, value);
        FAIL();
    }
    catch (const AccessPortException& e)
    {
        EXPECT_EQ(e.message(), "Unexpected Feature Response");
        EXPECT_EQ(e.code(), 0x1000);
    }
    EXPECT_EQ(value, Bytes{9});
    EXPECT_EQ(port->getLastErrorCode(), 0x1000u);
    EXPECT_TRUE(events.waitFor(KnxPort::EventError));
}

TEST_F(UsbPortTest, BusStateFollowsFeatureInfo)
{
    EventRecorder events(*port);
    port->open(0);
    ASSERT_TRUE(events.waitFor(KnxPort::EventBusConnected));

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x00});
    ASSERT_TRUE(events.waitFor(KnxPort::EventBusDisconnected));
    EXPECT_EQ(port->getKnxBusState(), KnxPort::KnxBusStates::Disconnected);

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x00});  // no change
    fake->pushFeatureInfo(UsbPort::FeatureMaskVersion, {0x07, 0x05});   // not a bus state
    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x01});
    ASSERT_TRUE(eventually([&] { return countOf(events.events(), KnxPort::EventBusConnected) == 2; }));
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusDisconnected), 1u);
    EXPECT_TRUE(port->isEmpty(KnxPort::MaskVersion));

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x02});  // neither: unknown, no event
    ASSERT_TRUE(eventually([&] { return port->getKnxBusState() == KnxPort::KnxBusStates::Unknown; }));
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusConnected), 2u);
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusDisconnected), 1u);
}

TEST_F(UsbPortTest, MaskVersionFallsBackToTheInterfaceThenToTheMedium)
{
    struct Case
    {
        const char* name;
        std::optional<Bytes> feature; // nullopt: the feature service does not answer
        Bytes local;                  // the device object's mask version; empty: unreadable
        Bytes medium;
        std::optional<unsigned int> expected;
    };
    const Case cases[] = {
        {"feature", Bytes{0x07, 0x01}, {}, {0x00, 0x02}, 0x0701},
        {"local", Bytes{}, {0x07, 0x05}, {0x00, 0x02}, 0x0705},
        {"TP", Bytes{}, {}, {0x00, 0x02}, 0x0310},
        {"dead service, PL", std::nullopt, {}, {0x00, 0x04}, 0x1310},
        {"RF", Bytes{0x07}, {}, {0x00, 0x10}, 0x2310},
        {"IP", Bytes{}, {}, {0x00, 0x20}, std::nullopt},
    };
    // An RF interface tells its domain address and serial number at open.
    fake->setProperty(0, 82, {0x00, 0xFA, 0x00, 0x00, 0x00, 0x01});
    fake->setProperty(0, 11, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
    for (const Case& c : cases)
    {
        fake->setFeature(2, c.feature.value_or(Bytes{}));
        fake->setProperty(0, 83, c.local);
        fake->setProperty(8, 51, c.medium);
        port = std::make_shared<UsbPort>();
        port->open(0);
        fake->setFeaturesSilent(!c.feature.has_value());
        LogCapture log({"tarvo.access.UsbPort"});
        if (c.expected)
        {
            EXPECT_EQ(port->getMaskVersion(), *c.expected) << c.name;
            const bool assumed = c.local.empty() && c.expected != 0x0701u;
            EXPECT_EQ(log.count(fmt::format("Workaround, assume it's 0x{:04X}", *c.expected)), assumed ? 1u : 0u)
                << c.name;
        }
        else
        {
            EXPECT_THROW(port->getMaskVersion(), Poco::Exception) << c.name;
        }
        fake->setFeaturesSilent(false);
    }
}

TEST_F(UsbPortTest, FeatureReadsWaitLongerOnTheListedInterfaces)
{
    const auto slow = UsbPort::SlowFeatureInterfaces.front();
    addSecondNode({static_cast<std::uint16_t>(slow.vendorId), static_cast<std::uint16_t>(slow.productId)});
    port->open(0);
    EXPECT_EQ(port->getFeatureRequestTimeout(), 1000u);
    port->close(); // the simulated interfaces share one answer stream
    auto slowPort = std::make_shared<UsbPort>();
    slowPort->open(1);
    EXPECT_EQ(slowPort->getFeatureRequestTimeout(), 2000u);
    EXPECT_EQ(slowPort->getDescription(), "USB2 (TP)  1. 1.  5");
}

TEST_F(UsbPortTest, ConcurrentSendersNeverInterleaveTheirReports)
{
    port->open(0);
    const std::size_t mark = fake->sentTransfers().size();
    constexpr int Rounds = 10;
    const std::vector<std::uint8_t> marks = {0xA1, 0xB2, 0xC3};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (std::uint8_t m : marks)
    {
        threads.emplace_back([&, m] {
            for (int i = 0; i < Rounds; ++i)
            {
                try
                {
                    port->send(std::make_shared<KnxPacket>(groupWrite(m, 60)));
                }
                catch (const Poco::Exception&)
                {
                    ++failures;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds; ++i)
        {
            try
            {
                Bytes value;
                port->readFeature(UsbPort::FeatureSupportedEmiTypes, value);
            }
            catch (const Poco::Exception&)
            {
                ++failures;
            }
        }
    });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(fake->sawInterleavedReport());
    const auto transfers = fake->sentTransfers();
    int telegrams = 0;
    int gets = 0;
    for (std::size_t i = mark; i < transfers.size(); ++i)
    {
        if (transfers[i].protocol == 15)
        {
            EXPECT_EQ(transfers[i].body, Bytes{1});
            ++gets;
            continue;
        }
        const std::uint8_t m = transfers[i].body.back();
        EXPECT_EQ(transfers[i].body, groupWrite(m, 60)) << "transfer " << i << " mixes senders";
        ++telegrams;
    }
    EXPECT_EQ(telegrams, static_cast<int>(marks.size()) * Rounds);
    EXPECT_EQ(gets, Rounds);
}

TEST_F(UsbPortTest, ReceiveFailureReachesThePortAsEventFive)
{
    port->open(0);
    EventRecorder events(*port);
    fake->script({{FakeHiddev::Step::ReadError, EIO}});
    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x01});
    EXPECT_TRUE(events.waitFor(KnxPort::EventConnectionTerminated));
    EXPECT_TRUE(port->isOpen());
}
