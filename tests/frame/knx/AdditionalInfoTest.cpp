/*
 * Pins down how KNX additional info is decoded and edited, first as one block of type, length and
 * info octets, then as a sequence of blocks. Two helpers copy octets into a frame object, run
 * toPropertyCollection and return the filled collection, which the tests compare key by key. The
 * system broadcast flag comes from outside and decides how an RF address is labelled. Cut input
 * makes a lone block throw, while a sequence keeps the blocks before the cut.
 */
#include "frame/FrameException.h"
#include "frame/knx/AdditionalInfo.h"
#include "frame/knx/GenericAdditionalInfo.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

struct BlockCase
{
    const char* name;
    Bytes octets;
    // Labels the RF address: 0 gives SN, 1 gives DO, and 255, meaning unknown, gives DO/SN.
    std::uint8_t systemBroadcast;
    const char* type;
    const char* info;
};

PropertyCollection decodedBlock(Bytes octets, std::uint8_t systemBroadcast)
{
    const GenericAdditionalInfo block(octets.data(), octets.size(), Buffer::Copy);
    PropertyCollection c;
    block.toPropertyCollection(c, systemBroadcast);
    return c;
}

} // namespace

TEST(GenericAdditionalInfoTest, EveryTypeDescribesItsInfo)
{
    // After type and length come a status octet, six address octets and the LFN octet. Status 0x02
    // has bit 1 set for Bat=Ok and bit 0 clear for Dir=Bi; the row with 0x01 reverses both.
    const Bytes rf{0x02, 0x08, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x03};
    // Numbers are big-endian: 01 02 is 258 and prints as 00258. Busmonitor status 0x85 splits into
    // sequence 5 in the low three bits and F from bit 7. A known type with the wrong length keeps
    // its type name and just the info is marked invalid; for an unknown type both texts are the
    // unknown marker.
    const BlockCase cases[] = {
        {"power line", {0x01, 0x02, 0xAB, 0x0C}, 255, "PL Info", "PL DoA=AB 0C"},
        {"rf, flag unknown", rf, 255, "RF Info", "DO/SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi"},
        {"rf, system broadcast", rf, 0, "RF Info", "SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi"},
        {"rf, broadcast", rf, 1, "RF Info", "DO=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi"},
        {"rf, weak and unidirectional", {0x02, 0x08, 0x01, 0, 0, 0, 0, 0, 1, 255}, 1, "RF Info",
         "DO=00 00 00 00 00 01 LFN=255 Bat=Weak Dir=Uni"},
        {"busmonitor status", {0x03, 0x01, 0x85}, 255, "Busmonitor Status", "Seq=5 F"},
        {"busmonitor, every error", {0x03, 0x01, 0xFF}, 255, "Busmonitor Status", "Seq=7 F B P O L"},
        {"relative timestamp", {0x04, 0x02, 0x01, 0x02}, 255, "Relative Timestamp", "Ticks=00258"},
        {"time delay", {0x05, 0x04, 0x00, 0x01, 0x00, 0x00}, 255, "Time Delay", "Counter=65536"},
        {"extended timestamp", {0x06, 0x04, 0x00, 0x00, 0x01, 0x00}, 255, "Extended Relative Timestamp",
         "Ticks=0000000256"},
        {"known type, wrong length", {0x02, 0x07, 1, 2, 3, 4, 5, 6, 7}, 255, "RF Info", "<invalid>"},
        {"unknown type", {0x09, 0x01, 0x00}, 255, "<unknown>", "<unknown>"},
        {"type 0", {0x00, 0x00}, 255, "<unknown>", "<unknown>"},
    };
    for (const BlockCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const PropertyCollection c = decodedBlock(test.octets, test.systemBroadcast);
        expectDecoded(c, {"frame.data", vbytes(test.octets)});
        expectDecoded(c, {"frame.name", vtext("GenericAdditionalInfo")});
        expectDecoded(c, {"frame.protocol", vtext("knx")});
        expectDecoded(c, {"type", v8(test.octets[0])});
        expectDecoded(c, {"type:description", vtext(test.type)});
        expectDecoded(c, {"length", v8(test.octets[1])});
        expectDecoded(c, {"info", vtext("")});
        expectDecoded(c, {"info:description", vtext(test.info)});
    }
}

TEST(GenericAdditionalInfoTest, ShortBlocks)
{
    // a block whose info ends early stops with the keys written so far
    Bytes cut{0x04, 0x02, 0x01};
    // The length says 2 but one info octet follows, so reading the info would run past the end.
    GenericAdditionalInfo block(cut.data(), cut.size(), Buffer::Reference);
    EXPECT_FALSE(block.isValid());
    EXPECT_THROW(block.getInfo(false), OutOfBoundsException);
    PropertyCollection c;
    EXPECT_THROW(block.toPropertyCollection(c), OutOfBoundsException);
    // The length was stored before the throw, so a caller that catches it holds a partly filled
    // collection.
    EXPECT_EQ(c.getProperty("length").convert<int>(), 2);
    EXPECT_FALSE(c.hasPropertyKey("info:description"));

    Bytes one{0x04};
    const GenericAdditionalInfo typeOnly(one.data(), one.size(), Buffer::Reference);
    EXPECT_FALSE(typeOnly.isValid());
    EXPECT_EQ(typeOnly.getType(), 4);
    EXPECT_THROW(typeOnly.getLength(), OutOfBoundsException);
}

TEST(GenericAdditionalInfoTest, SetInfoGrowsAndNeverShrinks)
{
    GenericAdditionalInfo block;
    EXPECT_EQ(block.getVector(), (Bytes{0, 0}));
    EXPECT_EQ(block.getCapacity(), 256u);
    EXPECT_TRUE(block.isValid());

    block.setType(4);
    block.setInfo(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(block.getVector(), (Bytes{4, 3, 1, 2, 3}));
    // Shorter info rewrites the length and the first info octet, but the frame keeps its five
    // octets. The old 2 and 3 stay behind the announced length, where getInfo no longer reaches
    // them.
    block.setInfo(Buffer(Bytes{9}));
    EXPECT_EQ(block.getVector(), (Bytes{4, 1, 9, 2, 3}));
    EXPECT_EQ(block.getInfo(false).getVector(), (Bytes{9}));

    // the view writes through, the copy does not
    Buffer view = block.getInfo(false);
    Buffer copy = block.getInfo(true);
    view.set(0, 7);
    copy.set(0, 8);
    EXPECT_EQ(block.get(2), 7);

    // 255 is the most a one-octet length can state. The block becomes 2 + 255 = 257 octets, one
    // more than its initial capacity.
    block.setInfo(Buffer(Bytes(255, 0xEE)));
    EXPECT_EQ(block.getSize(), 257u);
    EXPECT_EQ(block.getLength(), 255);
    const Bytes before = block.getVector();
    // 256 does not fit the length octet, and the refusal must leave the block as it was.
    EXPECT_THROW(block.setInfo(Buffer(Bytes(256, 0xEE))), Poco::RangeException);
    EXPECT_EQ(block.getVector(), before);
}

namespace {

PropertyCollection decodedSequence(Bytes octets, std::uint8_t systemBroadcast)
{
    const AdditionalInfo info(octets.data(), octets.size(), Buffer::Copy);
    PropertyCollection c;
    info.toPropertyCollection(c, systemBroadcast);
    return c;
}

std::string descriptionOf(const PropertyCollection& c, const std::string& key)
{
    return tarvo::utility::PropertyMeta::getDescription(c, key, "<none>");
}

} // namespace

TEST(AdditionalInfoTest, BlocksUnderNumberedKeys)
{
    // The length octets mark the split: 2 + 1 octets, then 2 + 8, 13 in all.
    const Bytes octets{0x03, 0x01, 0x85, 0x02, 0x08, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x03};
    const PropertyCollection c = decodedSequence(octets, 255);
    expectDecoded(c, {"frame.name", vtext("AdditionalInfo")});
    expectDecoded(c, {"frame.protocol", vtext("knx")});
    expectDecoded(c, {"frame.data", vbytes(octets)});
    expectDecoded(c, {"0_info.type:description", vtext("Busmonitor Status")});
    expectDecoded(c, {"0_info.info:description", vtext("Seq=5 F")});
    expectDecoded(c, {"0_info.frame.data", vbytes({0x03, 0x01, 0x85})});
    expectDecoded(c, {"0_info.frame.name", vtext("GenericAdditionalInfo")});
    expectDecoded(c, {"1_info.type:description", vtext("RF Info")});
    expectDecoded(c, {"1_info.info:description", vtext("DO/SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi")});
    expectDecoded(c, {"1_info.frame.size", Poco::Dynamic::Var(std::uint64_t{10})});
    expectDecoded(c, {"#_info", Poco::Dynamic::Var(std::uint32_t{2})});
    // Keys count blocks from 0, descriptions from 1.
    EXPECT_EQ(descriptionOf(c, "0_info"), "1. Info");
    EXPECT_EQ(descriptionOf(c, "1_info"), "2. Info");

    // the carrying frame's flag reaches every block
    expectDecoded(decodedSequence(octets, 0), {"1_info.info:description", vtext("SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi")});
}

TEST(AdditionalInfoTest, EmptyAndCutSequences)
{
    const AdditionalInfo empty;
    EXPECT_EQ(empty.getSize(), 0u);
    EXPECT_EQ(empty.getCapacity(), 256u);
    EXPECT_TRUE(empty.isValid());
    PropertyCollection e;
    empty.toPropertyCollection(e);
    std::vector<std::string> keys;
    e.keys(keys);
    // Comparing the full key list also shows that an empty sequence writes no block count.
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.name", "frame.protocol", "frame.size"}));

    // the last block announces more octets than remain: the blocks before it stand, the rest is ignored
    const PropertyCollection cut = decodedSequence({0x04, 0x02, 0x01, 0x02, 0x05, 0x04, 0x00, 0x01}, 255);
    // 05 04 announces four octets where two are left, so block 1 gets no keys.
    expectDecoded(cut, {"0_info.info:description", vtext("Ticks=00258")});
    expectDecoded(cut, {"#_info", Poco::Dynamic::Var(std::uint32_t{1})});
    EXPECT_FALSE(cut.hasPropertyKey("1_info.type"));

    // a single octet is no block
    const PropertyCollection stray = decodedSequence({0x04}, 255);
    // Without a complete block the count key is left out instead of being set to 0.
    EXPECT_FALSE(stray.hasPropertyKey("#_info"));
    EXPECT_TRUE(AdditionalInfo(nullptr, 0, Buffer::Reference).isValid());
}
