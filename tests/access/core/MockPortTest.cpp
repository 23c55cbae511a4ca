/*
 * Exercises the simulated port without bus hardware, in two tests that each build their own port.
 * One reads the port's properties and checks that two optional modes are refused by exception; the
 * other sends a frame and counts the callbacks of three packet signals. For the counting, signals
 * are enabled and slots connected before the port is opened, so no callback can be missed.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/MockPort.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace tarvo;
using access::KnxPort;
using access::MockPort;

TEST(MockPortTest, OpensWithItsFixedInterfaceAnswers)
{
    MockPort port;
    EXPECT_EQ("mock", port.getProperty(MockPort::PortType).convert<std::string>());
    EXPECT_EQ("Mock Port", port.getProperty(MockPort::PortTypeDescription).convert<std::string>());
    port.open();
    EXPECT_EQ(4u, port.getProperty(KnxPort::Protocol).convert<unsigned int>());
    EXPECT_EQ(1u, port.getProperty(KnxPort::Layer).convert<unsigned int>());
    EXPECT_EQ(2u, port.getProperty(KnxPort::MediaTypes).convert<unsigned int>());
    EXPECT_EQ(254u, port.getProperty(KnxPort::MaxApduLength).convert<unsigned int>());
    EXPECT_FALSE(port.getProperty(KnxPort::IsTLLSupported).convert<bool>());

    try
    {
        port.setLayer(2);
        FAIL() << "busmonitor accepted";
    }
    catch (const access::UnsupportedLayerException& e)
    {
        // Both refusals share the code 4101, so the exception type here and the message in the
        // next block are what tell them apart.
        EXPECT_EQ(4101, e.code());
    }
    try
    {
        port.enableLocalTransportLayer(true);
        FAIL() << "local transport layer accepted";
    }
    catch (const access::AccessPortException& e)
    {
        EXPECT_EQ(4101, e.code());
        EXPECT_EQ("cEMI Local Transport Layer is not supported", e.message());
    }
    port.close();
}

TEST(MockPortTest, SentTelegramIsReportedOnceAsSentAndNeverReceived)
{
    MockPort port;
    port.enableSignals(true);
    // The slots hold references to these counters and the port is destroyed after them, which is
    // why the connections are cut at the end of the test.
    std::atomic<int> sentSignal{0}, directionSent{0}, received{0};
    auto c1 = port.getPacketSignalTx().connect([&](std::shared_ptr<connector::Packet>) { ++sentSignal; });
    auto c2 = port.getPacketSignalRx().connect([&](std::shared_ptr<connector::Packet>) { ++received; });
    auto c3 = port.getPacketSignal().connect([&](std::shared_ptr<connector::Packet>, int) { ++directionSent; });
    port.open();
    port.send(std::make_shared<access::KnxPacket>(std::vector<std::uint8_t>{0x11, 0x00, 0xBC, 0x60, 0, 1, 0, 2, 0, 0}));
    // Polls for at most 200 * 5 ms, about one second, and leaves early once the signal has fired.
    for (int i = 0; i < 200 && sentSignal == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A duplicate or a looped-back packet would come after the first signal; without this pause
    // the counts of 1 and 0 could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(1, sentSignal.load());
    EXPECT_EQ(1, directionSent.load());
    EXPECT_EQ(0, received.load());
    port.close();
    c1.disconnect();
    c2.disconnect();
    c3.disconnect();
}
