/*
 * Checks how packets are built, converted and decoded, and how protocol codes turn into text. The
 * decoder is a process-wide function pointer, so the decoding tests share one fixture that puts
 * the installed one back. Some of them swap in a decoder that fails or none at all, to separate
 * the generic keys a packet writes itself from those a decoder adds. The others run the installed
 * decoder on real frames, including one with a key that has to be masked.
 */
#include "access/core/KnxPacket.h"
#include "access/core/Protocol.h"
#include "access/core/TransportPacket.h"

#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::access;
using tarvo::test::hex;
using tarvo::utility::PropertyCollection;

namespace {

// Restores the process-wide decoder (the library's own) after each test.
class PacketDecodeTest : public ::testing::Test
{
protected:
    // Runs after failed assertions too, so a replaced decoder cannot leak into later tests of the
    // same process.
    void TearDown() override { AccessPacket::setFrameDecoder(_installed); }

private:
    // Initialised while the fixture object is built, which is before the test body can replace the
    // decoder.
    const AccessPacket::FrameDecoder _installed = AccessPacket::getFrameDecoder();
};

// Shared by the tests that install failingDecoder; each sets it to 0 first, so the order of the
// tests does not matter.
int decoderCalls = 0;

// Writes two properties before it throws, so a test can see whether partial results survive the
// failure.
void failingDecoder(PropertyCollection& out, const std::uint8_t* bytes, std::size_t size, const std::string& protocol)
{
    ++decoderCalls;
    out.setProperty("decoded.protocol", protocol);
    out.setProperty("decoded.first", static_cast<unsigned>(size > 0 ? bytes[0] : 0));
    throw Poco::DataFormatException("cannot decode");
}

} // namespace

TEST(KnxPacketTest, ConstructorsSetBytesAndProtocol)
{
    KnxPacket defaults;
    EXPECT_EQ(defaults.getBuffer(), std::vector<std::uint8_t>(128, 0));
    EXPECT_EQ(defaults.getProtocol(), "knx");
    // The unsigned long argument gives a size, not a content: three zero octets.
    EXPECT_EQ(KnxPacket(3ul).getBuffer(), std::vector<std::uint8_t>(3, 0));
    EXPECT_EQ(KnxPacket(hex("11 00")).getBuffer(), hex("11 00"));
    EXPECT_EQ(KnxPacket(hex("11 00")).getProtocol(), "knx");

    // The expected bytes come from the telegram's own write(), so this check does not depend on
    // the frame layout.
    tarvo::knx::GenericTelegram<tarvo::knx::cemi::Frame, 0x11, true, true> telegram;
    telegram.setDestAddress(0x0901);
    std::vector<std::uint8_t> written;
    telegram.write(written);
    KnxPacket fromFrame(telegram);
    EXPECT_EQ(fromFrame.getBuffer(), written);
    EXPECT_EQ(fromFrame.getProtocol(), "knx");

    EXPECT_EQ(KnxPacket::DATA_SEC_KEY, "frame.security");
    EXPECT_EQ(KnxPacket::DATA_SEC_SEQ_NUM_KEY, "frame.security.sequence_number");
    EXPECT_EQ(TransportPacket().getBuffer(), std::vector<std::uint8_t>(128, 0));
}

TEST(KnxPacketTest, ConvertSharesOwnershipOrFails)
{
    std::shared_ptr<tarvo::connector::Packet> knx = std::make_shared<KnxPacket>();
    std::shared_ptr<tarvo::connector::Packet> transport = std::make_shared<TransportPacket>();

    auto converted = KnxPacket::convert(knx);
    EXPECT_EQ(converted.get(), knx.get());
    // Two owners, the original pointer and the converted one: the packet is shared, not copied.
    EXPECT_EQ(knx.use_count(), 2);
    EXPECT_EQ(TransportPacket::convert(transport, true).get(), transport.get());

    // With false as second argument a wrong type and a null pointer both give null; with true both
    // throw the same message.
    EXPECT_EQ(KnxPacket::convert(transport, false), nullptr);
    EXPECT_EQ(KnxPacket::convert(nullptr, false), nullptr);
    EXPECT_EQ(TransportPacket::convert(knx, false), nullptr);
    tarvo::test::expectPocoFailure([&] { KnxPacket::convert(transport, true); }, "Packet conversion failed");
    tarvo::test::expectPocoFailure([] { KnxPacket::convert(nullptr, true); }, "Packet conversion failed");
}

TEST_F(PacketDecodeTest, EmptyPacketYieldsOnlyTheGenericKeys)
{
    decoderCalls = 0;
    AccessPacket::setFrameDecoder(&failingDecoder);
    const PropertyCollection decoded = KnxPacket(std::vector<std::uint8_t>{}).decode();
    EXPECT_EQ(decoded.getProperty("frame.size").convert<unsigned>(), 0u);
    EXPECT_FALSE(decoded.hasPropertyKey("decoded.protocol"));
    // The decoder is installed but not called for an empty buffer, so frame.size 0 is all that is
    // checked for.
    EXPECT_EQ(decoderCalls, 0);
}

TEST_F(PacketDecodeTest, DecoderFailureKeepsWhatWasWritten)
{
    decoderCalls = 0;
    AccessPacket::setFrameDecoder(&failingDecoder);
    PropertyCollection decoded;
    // decode() swallows the decoder's exception and returns the collection as far as it was
    // filled: frame.size 2, the protocol and the first octet 0x29.
    ASSERT_NO_THROW(decoded = KnxPacket(hex("29 00")).decode());
    EXPECT_EQ(decoderCalls, 1);
    EXPECT_EQ(decoded.getProperty("frame.size").convert<unsigned>(), 2u);
    EXPECT_EQ(decoded.getProperty("decoded.protocol").toString(), "knx");
    EXPECT_EQ(decoded.getProperty("decoded.first").convert<unsigned>(), 0x29u);
}

TEST_F(PacketDecodeTest, WithoutDecoderOnlyTheGenericKeys)
{
    AccessPacket::setFrameDecoder(nullptr);
    const PropertyCollection decoded = KnxPacket(hex("29 00")).decode();
    EXPECT_EQ(decoded.getProperty("frame.size").convert<unsigned>(), 2u);
    EXPECT_FALSE(decoded.hasPropertyKey("decoded.protocol"));
}

TEST_F(PacketDecodeTest, PacketsDecodeThemselvesByTheirProtocol)
{
    // Stops here if no decoder is installed, since the keys below come from it.
    ASSERT_NE(AccessPacket::getFrameDecoder(), nullptr);
    // An L_Data.ind carrying an A_Key_Write: the cEMI keys, the key never in the clear.
    const PropertyCollection decoded = KnxPacket(hex("29 00 B0 60 11 01 11 02 06 03 D3 03 11 22 33 44")).decode();
    EXPECT_EQ(decoded.getProperty("frame.protocol").toString(), "knx");
    EXPECT_EQ(decoded.getProperty("message_code").convert<unsigned>(), 0x29u);
    EXPECT_EQ(decoded.getProperty("source").convert<unsigned>(), 0x1101u);
    EXPECT_EQ(decoded.getProperty("apdu.frame.name").toString(), "KeyWrite");
    // In the frame, 03 D3 is followed by the level 03 and the four key octets 11 22 33 44; the
    // level stays readable and the key does not.
    EXPECT_EQ(decoded.getProperty("apdu.level").convert<unsigned>(), 3u);
    EXPECT_EQ(decoded.getProperty("apdu.key").toString(), "********");
    // The raw dumps must not reveal the key either, so its four octets are zeroed in both the
    // whole frame and the APDU, while the lengths stay the same.
    EXPECT_EQ(decoded.getProperty("frame.data").extract<std::vector<std::uint8_t>>(),
              hex("29 00 B0 60 11 01 11 02 06 03 D3 03 00 00 00 00"));
    EXPECT_EQ(decoded.getProperty("apdu.frame.data").extract<std::vector<std::uint8_t>>(), hex("03 D3 03 00 00 00 00"));
}

TEST_F(PacketDecodeTest, AFrameTheDecoderRejectsKeepsTheGenericKeys)
{
    // Too short for the link frame its message code names.
    PropertyCollection decoded;
    ASSERT_NO_THROW(decoded = KnxPacket(hex("29 00 BC")).decode());
    EXPECT_EQ(decoded.getProperty("frame.size").convert<unsigned>(), 3u);
}

TEST(ProtocolTest, Descriptions)
{
    // Code 3 is Unknown although it equals 1 + 2: codes are matched as whole values, not as
    // combined bits.
    const std::vector<std::pair<unsigned, std::string>> cases = {
        {1, "EMI 1"}, {2, "EMI 2"}, {4, "cEMI"}, {16, "None"}, {0, "Unknown"}, {8, "Unknown"}, {3, "Unknown"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(Protocol::getDescription(code), text) << code;
}
