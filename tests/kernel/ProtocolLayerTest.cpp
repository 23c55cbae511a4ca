/*
 * Checks how errors travel with a packet through two linked layers. A packet already marked bad
 * runs no layer's handler, and an exception thrown in a layer ends up as code and owner on the
 * packet instead of reaching the caller. The fixture links a transport layer above a link layer by
 * hand, without a protocol stack; tests call transmit on the top or receive on the bottom, then
 * read the packet and the layers' counters. Packet defaults, absent parts and the wait for a
 * packet's event are tested without the fixture.
 */
#include "KernelTestSupport.h"

#include "kernel/core/KernelErrorCodes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <thread>

using namespace tarvo;
using namespace tarvo::kernel;
using test::ScriptedLayer;

namespace {

struct Chain
{
    std::shared_ptr<ScriptedLayer> top = std::make_shared<ScriptedLayer>("Transport Layer");
    std::shared_ptr<ScriptedLayer> bottom = std::make_shared<ScriptedLayer>("Link Layer");

    Chain()
    {
        // Transmit follows the down link and receive the up link, so both are set for the tests
        // that send each way.
        top->setDown(bottom);
        bottom->setUp(top);
    }
    ~Chain()
    {
        top->stop();
        bottom->stop();
    }
};

} // namespace

TEST(ProtocolPacketTest, DefaultsAndMissingParts)
{
    ProtocolPacket packet;
    EXPECT_EQ(packet.getDirection(), ProtocolPacket::Transmit);
    EXPECT_EQ(packet.getType(), ProtocolPacket::Telegram);
    EXPECT_TRUE(packet.isGood());

    ProtocolPacket timer(ProtocolPacket::TimerEvent, 0x1101, ProtocolPacket::Receive);
    try
    {
        timer.getKnxPacket();
        FAIL() << "no exception";
    }
    catch (const Poco::NullPointerException& e)
    {
        // The message is the name of the absent member, which tells the caller what part is
        // missing.
        EXPECT_EQ(e.message(), "knxPacket_");
    }
    ScriptedLayer lonely("Lonely");
    EXPECT_THROW(lonely.getProtocolStack(), Poco::NullPointerException);
    EXPECT_THROW(lonely.getUp(), Poco::NullPointerException);
    EXPECT_THROW(lonely.getDown(), Poco::NullPointerException);

    EXPECT_EQ(ProtocolPacket::convert(std::make_shared<connector::Packet>(), false), nullptr);
    EXPECT_THROW(ProtocolPacket::convert(nullptr, true), Poco::Exception);
}

TEST(ProtocolPacketTest, WaitEventReturnsTheCodeSetBeforeTheEvent)
{
    auto packet = std::make_shared<ProtocolPacket>();
    ScriptedLayer owner("Transport Layer");
    // The error is set before the event. In the reverse order the waiting thread could wake and
    // still read code 0.
    std::thread worker([&] {
        packet->setError(0x3004, "", owner);
        packet->setEvent();
    });
    EXPECT_EQ(packet->waitEvent(), 0x3004u);
    worker.join();
    EXPECT_EQ(packet->getErrorOwner(), "Transport Layer");
}

TEST(ProtocolLayerTest, BadPacketPassesNoLayer)
{
    Chain chain;
    auto packet = std::make_shared<ProtocolPacket>();
    packet->setError(0x3005, *chain.top);
    chain.top->transmit(packet);
    chain.bottom->receive(packet);
    EXPECT_EQ(chain.top->transmitted + chain.bottom->transmitted + chain.top->received + chain.bottom->received, 0);
}

TEST(ProtocolLayerTest, ExceptionBecomesTheErrorOfTheThrowingLayer)
{
    Chain chain;
    chain.top->onTransmit = [](const auto&) { throw Poco::Exception("refused", 0x3100); };
    auto packet = std::make_shared<ProtocolPacket>();
    chain.top->transmit(packet);
    EXPECT_EQ(packet->getErrorCode(), 0x3100u);
    EXPECT_EQ(packet->getErrorMessage(), "Exception: refused");
    EXPECT_EQ(packet->getErrorOwner(), "Transport Layer");
    EXPECT_EQ(chain.bottom->transmitted, 0);

    // Thrown below, caught below: the lower layer owns the error.
    chain.top->onTransmit = nullptr;
    chain.bottom->onTransmit = [](const auto&) { throw Poco::Exception("cut", 0x3100); };
    auto second = std::make_shared<ProtocolPacket>();
    chain.top->transmit(second);
    EXPECT_EQ(second->getErrorOwner(), "Link Layer");

    // Upwards only code and owner are kept.
    chain.bottom->onReceive = [](const auto&) { throw Poco::Exception("bad", 0x3100); };
    // The direction is given explicitly because a default packet is a Transmit one.
    auto received = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
    chain.bottom->receive(received);
    EXPECT_EQ(received->getErrorCode(), 0x3100u);
    EXPECT_EQ(received->getErrorMessage(), "");
    EXPECT_EQ(received->getErrorOwner(), "Link Layer");
    EXPECT_EQ(chain.top->received, 0);
}

// Poco exceptions built from a text alone have code 0, which on a packet would read as success.
// The layer stores ProtocolError instead, and on the way down it keeps the display text, here
// "Timeout: no answer".
TEST(ProtocolLayerTest, ExceptionWithoutCodeIsStoredAsProtocolError)
{
    Chain chain;
    chain.bottom->onTransmit = [](const auto&) { throw Poco::TimeoutException("no answer"); };
    chain.bottom->onReceive = [](const auto&) { throw Poco::RangeException("short frame"); };
    auto sent = std::make_shared<ProtocolPacket>();
    chain.top->transmit(sent);
    EXPECT_EQ(sent->getErrorCode(), KernelErrorCodes::ProtocolError);
    EXPECT_EQ(sent->getErrorMessage(), "Timeout: no answer");
    auto received = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
    chain.bottom->receive(received);
    EXPECT_EQ(received->getErrorCode(), KernelErrorCodes::ProtocolError);
}
