/*
 * Tests the items that travel inside a vexo service: a fixed head of one or more fields, followed
 * in four of the five classes by a tail of variable length. Octets go in through a buffer, setters
 * or a property collection and are read back through getters, the raw vector or another
 * collection. The head's length field and the real tail are independent, so callers have to keep
 * them in step. One server item, id 54, is masked whenever it is written to a collection.
 */
#include "frame/FrameException.h"
#include "frame/vexo/DatapointDescriptionItem.h"
#include "frame/vexo/DatapointValueItem.h"
#include "frame/vexo/DescriptionStringItem.h"
#include "frame/vexo/ServerItem.h"
#include "frame/vexo/SetDatapointValueItem.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::vexo;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using tarvo::utility::PropertyCollection;

TEST(VexoItemTest, Conformance)
{
    // Each row names the starting octets of a class, its smallest size and its property keys, then
    // sample octets with the fields expected from them. Two-octet fields have the high octet
    // first, so 01 02 is 0x102.
    const std::vector<tarvo::test::FrameRow> rows = {
        row<DatapointDescriptionItem>(hex("00 00 00 00 00"), 5, {"id", "value_type", "config_flags", "dpt"})
            .decodes(hex("00 07 08 E5 09 AA BB"), // octets past the fifth stay in the item
                     {{"id", v16(7)}, {"value_type", v8(8)}, {"config_flags", v8(0xE5)}, {"dpt", v8(9)}}),
        row<DatapointValueItem>(hex("00 00 00 00"), 4, {"id", "state", "length", "value"})
            .decodes(hex("00 01 02 05"), // length octet 5, no value present
                     {{"id", v16(1)}, {"state", v8(2)}, {"length", v8(5)}, {"value", vbytes({})}})
            .decodes(hex("01 02 10 02 0A 0B"),
                     {{"id", v16(0x102)}, {"state", v8(0x10)}, {"length", v8(2)}, {"value", vbytes(hex("0A 0B"))}}),
        row<SetDatapointValueItem>(hex("00 00 00 00"), 4, {"id", "command", "length", "value"})
            .decodes(hex("00 05 03 01 01"),
                     {{"id", v16(5)}, {"command", v8(3)}, {"length", v8(1)}, {"value", vbytes(hex("01"))}}),
        row<ServerItem>(hex("00 00 00"), 3, {"id", "data_length", "data"})
            .decodes(hex("00 35 01 07"), {{"id", v16(53)}, {"data_length", v8(1)}, {"data", vbytes(hex("07"))}}),
        row<DescriptionStringItem>(hex("00 00"), 2, {"string_length", "description"})
            .decodes(hex("00 03 41 42 43"), {{"string_length", v16(3)}, {"description", vbytes(hex("41 42 43"))}}),
    };
    for (const auto& r : rows)
        tarvo::test::checkFrameRow(r);
}

// Setting a tail overwrites from its start and enlarges the item if needed, but cuts nothing off
// and leaves the length field alone.
TEST(VexoItemTest, TailsGrowAndNeverShrinkAndLengthsStay)
{
    DatapointValueItem value;
    value.setValue(Buffer(hex("01 02 03")));
    EXPECT_EQ(value.getSize(), 7u);
    EXPECT_EQ(value.getLength(), 0);
    value.setLength(3);
    // Only the first of the three value octets is replaced: 01 02 03 becomes 09 02 03, and the
    // length stays 3.
    value.setValue(Buffer(hex("09")));
    EXPECT_EQ(value.getVector(), hex("00 00 00 03 09 02 03"));

    ServerItem server;
    server.setData(Buffer(hex("AA BB")));
    // An empty buffer has nothing to write, so AA BB remains; it does not clear the data.
    server.setData(Buffer());
    EXPECT_EQ(server.getVector(), hex("00 00 00 AA BB"));
    EXPECT_EQ(server.getDataLength(), 0);

    DescriptionStringItem text;
    text.setDescription(Buffer(hex("41 42")));
    EXPECT_EQ(text.getDescription().getVector(), hex("41 42"));
    EXPECT_EQ(text.getStringLength(), 0);

    // Six octets less the four of the head leave two for the value. Five value octets then need 4
    // + 5 = 9, more than either constructor argument.
    SetDatapointValueItem set(6, 8);
    EXPECT_EQ(set.getValue().getVector(), hex("00 00"));
    set.setValue(Buffer(hex("01 02 03 04 05")));
    EXPECT_EQ(set.getSize(), 9u);
}

TEST(VexoItemTest, ShortItemsAndReferencedOctets)
{
    // Two octets hold the id only. The fields behind it are written as "---" instead of throwing.
    const ServerItem shortItem(2, 2);
    PropertyCollection c;
    shortItem.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("id").extract<std::uint16_t>(), 0);
    EXPECT_EQ(c.getProperty("data_length").toString(), "---");
    EXPECT_EQ(c.getProperty("data").toString(), "---");

    Bytes octets = hex("00 01 02 05");
    // With Reference the item works on the caller's array, so the setters below change octets,
    // which has to outlive the item. With Copy, further down, the source stays as it was.
    DatapointValueItem viewed(octets.data(), octets.size(), Buffer::Reference);
    // The tail is what really follows the head, here nothing, although the length octet says 5.
    EXPECT_EQ(viewed.getValue().getSize(), 0u);
    viewed.setId(0x1234);
    viewed.setState(0x1C);
    viewed.setLength(9);
    EXPECT_EQ(octets, hex("12 34 1C 09"));

    Bytes text = hex("00 02 41 42");
    DescriptionStringItem copied(text.data(), text.size(), Buffer::Copy);
    copied.setStringLength(7);
    EXPECT_EQ(text, hex("00 02 41 42"));
    EXPECT_THROW(DescriptionStringItem(text.data(), 1, Buffer::Reference), BufferTooSmallException);
}

TEST(VexoItemTest, CollectionForms)
{
    PropertyCollection s;
    DatapointValueItem::toPropertyCollection(s, 5, 0x10, 1, Buffer(hex("01")));
    EXPECT_FALSE(s.hasPropertyKey("frame.data"));
    EXPECT_EQ(DatapointValueItem(s).getVector(), hex("00 05 10 01 01"));
    s.setProperty("length", 7); // the length octet comes from its own key
    EXPECT_EQ(DatapointValueItem(s).getVector(), hex("00 05 10 07 01"));

    PropertyCollection d;
    // The static form takes the id as a 16-bit number, so 70000 arrives as 70000 - 65536 = 4464.
    // Setting the property directly keeps 70000, and reading it into the field then throws before
    // anything is written.
    DatapointDescriptionItem::toPropertyCollection(d, 70000, 1, 2, 3);
    EXPECT_EQ(d.getProperty("id").extract<std::uint16_t>(), static_cast<std::uint16_t>(70000));
    d.setProperty("id", 70000);
    DatapointDescriptionItem untouched;
    EXPECT_THROW(untouched.fromPropertyCollection(d), Poco::RangeException);
    EXPECT_EQ(untouched.getVector(), hex("00 00 00 00 00"));

    d.setProperty("id", 7);
    d.removeProperty("dpt");
    // Fields are set one after another with no way back: id, type and flags are already in place
    // when the missing dpt throws.
    DatapointDescriptionItem partly;
    EXPECT_THROW(partly.fromPropertyCollection(d), Poco::NotFoundException);
    EXPECT_EQ(partly.getVector(), hex("00 07 01 02 00"));

    PropertyCollection t;
    DescriptionStringItem::toPropertyCollection(t, 2, Buffer(hex("41 42")));
    t.setProperty("description", std::string("AB"));
    // Braces are needed: with parentheses the statement would declare a new variable named t and
    // build nothing from the collection.
    EXPECT_THROW(DescriptionStringItem{t}, Poco::BadCastException);
}

// Id 54 is 0x36. The mask has to cover both places where the data would appear, the data key and
// the tail inside frame.data, while id and length stay readable.
TEST(VexoItemTest, TheClientKeyItemNeverShowsItsData)
{
    Bytes octets = hex("00 36 04 AA BB CC DD");
    const ServerItem key(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection c;
    key.toPropertyCollection(c);
    EXPECT_EQ(decodedBytes(c, "frame.data"), hex("00 36 04 00 00 00 00"));
    EXPECT_EQ(c.getProperty("data").toString(), "********");
    EXPECT_EQ(c.getProperty("data_length").extract<std::uint8_t>(), 4);
    EXPECT_EQ(c.getProperty("id").extract<std::uint16_t>(), 54);
    EXPECT_EQ(key.getData().getVector(), hex("AA BB CC DD")); // the item keeps the key

    // The mask does not depend on the data: an empty key shows the same eight stars. The static
    // form masks as well, and id 53 shows that other items are left alone.
    PropertyCollection empty;
    ServerItem::toPropertyCollection(empty, 54, 0, Buffer());
    EXPECT_EQ(empty.getProperty("data").toString(), "********");
    PropertyCollection statics;
    ServerItem::toPropertyCollection(statics, 54, 4, Buffer(hex("AA BB CC DD")));
    EXPECT_EQ(statics.getProperty("data").toString(), "********");
    EXPECT_EQ(statics.getProperty("data_length").extract<std::uint8_t>(), 4);
    PropertyCollection other;
    ServerItem::toPropertyCollection(other, 53, 1, Buffer(hex("07")));
    EXPECT_EQ(decodedBytes(other, "data"), hex("07"));

    // a collection with the caller's key builds the item with it
    statics.setProperty("data", hex("01 02 03 04"));
    EXPECT_EQ(ServerItem(statics).getVector(), hex("00 36 04 01 02 03 04"));
}
