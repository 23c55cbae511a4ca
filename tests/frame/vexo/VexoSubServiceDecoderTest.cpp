/*
 * Checks how decodeVexoSubService turns the octets behind a sub service code into properties of a
 * collection. The call takes the code, a start number, an item count and the data. It writes
 * either a count under a key such as "#_dp", followed by numbered item keys, or a single error
 * code or filter. The tests read the collection back, in several cases after an exception as well,
 * because whatever was decoded before the failing item stays in it.
 */
#include "frame/FrameException.h"
#include "frame/vexo/VexoDatapointState.h"
#include "frame/vexo/VexoSubServiceDecoder.h"
#include "support/CollectionKeys.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <gtest/gtest.h>

#include <map>

using namespace tarvo::frame;
using namespace tarvo::frame::vexo;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::utility::PropertyCollection;
using tarvo::utility::PropertyMeta;

namespace {

std::string text(const PropertyCollection& c, const std::string& key)
{
    return c.getProperty(key).toString();
}

std::string description(const PropertyCollection& c, const std::string& key)
{
    return PropertyMeta::getDescription(c, key, "<none>");
}

} // namespace

TEST(VexoSubServiceDecoderTest, EveryCodeWithAndWithoutItems)
{
    // data that is one item of every kind: a server item, a (set) datapoint value, a datapoint
    // description and a description string, or an error code, a filter and a parameter byte
    const Bytes data = hex("00 01 00 00 00");
    // Each row gives the key expected with 0 items, then the key expected with 1. For 0x81 it
    // changes from error_code to #_item: a count of zero means that the data holds an error code.
    // 0x82 and 0x86 read an error code at either count, while 0xC1 writes #_dp even for 0 items.
    const std::map<unsigned, std::pair<std::string, std::string>> decoded = {
        {0x02, {"#_item", "#_item"}},     {0x05, {"filter", "filter"}},     {0x06, {"#_dp", "#_dp"}},
        {0x81, {"error_code", "#_item"}}, {0x82, {"error_code", "error_code"}},
        {0x83, {"error_code", "#_dp"}},   {0x84, {"error_code", "#_dp"}},   {0x85, {"error_code", "#_dp"}},
        {0x86, {"error_code", "error_code"}}, {0x87, {"error_code", "#_byte"}},
        {0xC1, {"#_dp", "#_dp"}},         {0xC2, {"#_item", "#_item"}},
    };
    // Running through all 256 values also pins the codes without a row, which must leave the
    // collection empty although the data would fit an item.
    for (unsigned code = 0; code < 256; ++code)
    {
        for (std::uint16_t items : {0, 1})
        {
            SCOPED_TRACE(::testing::Message() << code << " with " << items << " items");
            PropertyCollection c;
            decodeVexoSubService(c, static_cast<std::uint8_t>(code), 0, items, data);
            const auto row = decoded.find(code);
            if (row == decoded.end())
            {
                EXPECT_TRUE(c.isEmpty());
                continue;
            }
            const std::string& key = items == 0 ? row->second.first : row->second.second;
            EXPECT_TRUE(c.hasPropertyKey(key)) << key;
            // A count is stored as 16 bits and must equal items. An error code or filter is stored
            // as 32 bits and comes from the first data octet, here 00.
            if (key[0] == '#')
                EXPECT_EQ(c.getProperty(key).extract<std::uint16_t>(), items);
            else
                EXPECT_EQ(c.getProperty(key).extract<std::uint32_t>(), 0u);
            // Item keys may exist only where a count key is expected and the count is 1. For 0x82
            // with 1 item the expected key is error_code, so the right side is false and no item
            // key may appear.
            EXPECT_EQ(c.hasPropertyKey("0_item.frame.name") || c.hasPropertyKey("0_dp.frame.name")
                          || c.hasPropertyKey("0_byte"),
                      key[0] == '#' && items == 1);
        }
    }
}

TEST(VexoSubServiceDecoderTest, ADatapointValue)
{
    PropertyCollection c;
    // The octets split into id 00 05, state 10, length 01 and value 01, five in all. Item keys
    // count from 0 but their descriptions from 1, so 0_dp is "1. Datapoint".
    decodeVexoSubService(c, 0x85, 5, 1, hex("00 05 10 01 01"));
    EXPECT_EQ(c.getProperty("#_dp").extract<std::uint16_t>(), 1);
    EXPECT_EQ(description(c, "0_dp"), "1. Datapoint");
    // The key 0_dp carries a description but no value; the fields sit below it, as in 0_dp.id.
    EXPECT_FALSE(c.hasPropertyKey("0_dp"));
    EXPECT_EQ(decodedBytes(c, "0_dp.frame.data"), hex("00 05 10 01 01"));
    EXPECT_EQ(c.getProperty("0_dp.frame.size").extract<std::uint64_t>(), 5u);
    EXPECT_EQ(text(c, "0_dp.frame.protocol"), "vexo");
    EXPECT_EQ(text(c, "0_dp.frame.name"), "DatapointValueItem");
    EXPECT_EQ(c.getProperty("0_dp.id").extract<std::uint16_t>(), 5);
    EXPECT_EQ(c.getProperty("0_dp.state").extract<std::uint8_t>(), 0x10);
    EXPECT_EQ(c.getProperty("0_dp.length").extract<std::uint8_t>(), 1);
    EXPECT_EQ(decodedBytes(c, "0_dp.value"), hex("01"));
    EXPECT_EQ(text(c, "0_dp.state:description"), VexoDatapointState::getDescription(0x10));
}

TEST(VexoSubServiceDecoderTest, CodesInsteadOfItems)
{
    PropertyCollection error;
    decodeVexoSubService(error, 0x81, 0, 0, hex("05"));
    // Comparing the whole key list also proves that no #_item is written beside an error code.
    EXPECT_EQ(tarvo::test::keysOf(error), (std::vector<std::string>{"error_code", "error_code:description"}));
    EXPECT_EQ(error.getProperty("error_code").extract<std::uint32_t>(), 5u);
    EXPECT_EQ(text(error, "error_code:description"), "Service is not supported");

    PropertyCollection set;
    // The count of 3 has no effect for 0x86: the single octet is still read as the error code.
    decodeVexoSubService(set, 0x86, 0, 3, hex("00"));
    EXPECT_EQ(text(set, "error_code:description"), "No Error");
    EXPECT_THROW(decodeVexoSubService(set, 0x86, 0, 0, {}), OutOfBoundsException);

    PropertyCollection filter;
    decodeVexoSubService(filter, 0x05, 0, 0, hex("02"));
    EXPECT_EQ(filter.getProperty("filter").extract<std::uint32_t>(), 2u);
    EXPECT_EQ(text(filter, "filter:description"), "GetUpdated");

    PropertyCollection indication;
    // 0xC1 has no error form, so with 0 items the five octets yield nothing and only the count is
    // written.
    decodeVexoSubService(indication, 0xC1, 0, 0, hex("00 05 10 01 01"));
    EXPECT_EQ(tarvo::test::keysOf(indication), std::vector<std::string>{"#_dp"});
    EXPECT_EQ(indication.getProperty("#_dp").extract<std::uint16_t>(), 0);

    for (std::uint8_t code : {0x01, 0x03, 0x08})
    {
        PropertyCollection none;
        decodeVexoSubService(none, code, 0, 1, hex("00 05 10 01 01"));
        EXPECT_TRUE(none.isEmpty()) << int(code);
    }
}

TEST(VexoSubServiceDecoderTest, ItemsMeasuredByTheirLength)
{
    PropertyCollection c;
    // Each item starts where the length of the one before it ends: 2 id octets, 1 length octet and
    // 1 data octet make 4, then 2 + 1 + 2 make 5. The third item has only 00 03 left, too few for
    // an id and a length. The count is written before the items, so it stays 3 although two were
    // decoded.
    EXPECT_THROW(decodeVexoSubService(c, 0x81, 1, 3, hex("00 01 01 07  00 02 02 00 00  00 03")),
                 BufferTooSmallException);
    EXPECT_EQ(c.getProperty("#_item").extract<std::uint16_t>(), 3);
    EXPECT_EQ(decodedBytes(c, "0_item.frame.data"), hex("00 01 01 07"));
    EXPECT_EQ(text(c, "0_item.id:description"), "HardwareType");
    EXPECT_EQ(decodedBytes(c, "1_item.frame.data"), hex("00 02 02 00 00"));
    EXPECT_EQ(c.getProperty("1_item.frame.size").extract<std::uint64_t>(), 5u);
    EXPECT_EQ(description(c, "1_item"), "2. Item");
    EXPECT_FALSE(c.hasPropertyKey("2_item.frame.data"));

    PropertyCollection past;
    // Here the head of the item is complete, but its length claims 4 octets and only 0A 0B follow.
    // That raises a different exception from a head cut short, and the item gets no description.
    EXPECT_THROW(decodeVexoSubService(past, 0xC1, 0, 1, hex("00 01 00 04 0A 0B")), OutOfBoundsException);
    EXPECT_EQ(description(past, "0_dp"), "<none>");

    PropertyCollection ten;
    Bytes data;
    // Length 00 makes an item of four octets with an empty value, so the ids 0 to 9 lie four
    // octets apart.
    for (std::uint8_t n = 0; n < 10; ++n)
        data.insert(data.end(), {0x00, n, 0x00, 0x00});
    data.insert(data.end(), {0xEE, 0xEE}); // octets behind the last item are not read
    decodeVexoSubService(ten, 0xC1, 0, 10, data);
    for (int n = 0; n < 10; ++n)
    {
        const std::string key = std::to_string(n) + "_dp";
        EXPECT_EQ(description(ten, key), std::to_string(n + 1) + ". Datapoint");
        EXPECT_EQ(ten.getProperty(key + ".id").extract<std::uint16_t>(), n);
    }
    EXPECT_FALSE(ten.hasPropertyKey("10_dp.id"));

    PropertyCollection set;
    // For 0x06 the third octet is a command, where 0x85 and 0xC1 have the state.
    decodeVexoSubService(set, 0x06, 0, 1, hex("00 09 03 01 01"));
    EXPECT_EQ(text(set, "0_dp.command:description"), "SetNewValueAndSendOnBus");
    EXPECT_EQ(text(set, "0_dp.frame.name"), "SetDatapointValueItem");

    PropertyCollection descriptions;
    // Descriptions have no length octet; each takes five octets: id, value type, flags and
    // datapoint type. The second item, with 0F and FF, shows that unknown values get a fallback
    // text and do not throw.
    decodeVexoSubService(descriptions, 0x83, 0, 2, hex("00 01 07 FF 06  00 02 0F 00 FF"));
    EXPECT_EQ(text(descriptions, "0_dp.value_type:description"), "1 byte");
    EXPECT_EQ(text(descriptions, "0_dp.config_flags:description"), "U T I W R C Low");
    EXPECT_EQ(text(descriptions, "0_dp.dpt:description"), "DPT 06 - Signed Relative Value");
    EXPECT_EQ(text(descriptions, "1_dp.value_type:description"), "<unknown>");
    EXPECT_EQ(text(descriptions, "1_dp.dpt:description"), "DPT Unknown");
}

TEST(VexoSubServiceDecoderTest, DescriptionStrings)
{
    PropertyCollection c;
    // These items hold a two-octet length and the text, but no id. The id is the start number plus
    // the index in 16 bits, so 65535 is followed by 0 and 1.
    decodeVexoSubService(c, 0x84, 65535, 3, hex("00 04 41 00 42 43  00 01 E9  00 00"));
    EXPECT_EQ(c.getProperty("0_dp.id").extract<std::uint16_t>(), 65535);
    EXPECT_EQ(c.getProperty("1_dp.id").extract<std::uint16_t>(), 0);
    EXPECT_EQ(c.getProperty("2_dp.id").extract<std::uint16_t>(), 1);
    EXPECT_EQ(decodedBytes(c, "0_dp.description"), hex("41 00 42 43"));
    // The text ends at the first zero octet, while the raw value above keeps all four octets.
    EXPECT_EQ(text(c, "0_dp.description:description"), "A");
    // The single octet E9 is converted to UTF-8, which needs the two octets C3 A9 for that
    // character.
    EXPECT_EQ(text(c, "1_dp.description:description"), "\xC3\xA9");
    EXPECT_EQ(text(c, "2_dp.description:description"), "");
    EXPECT_EQ(text(c, "0_dp.frame.name"), "DescriptionStringItem");
}

TEST(VexoSubServiceDecoderTest, ParameterBytes)
{
    PropertyCollection c;
    // Parameter bytes are read one at a time, so the two present are stored before the third read
    // throws.
    EXPECT_THROW(decodeVexoSubService(c, 0x87, 0, 3, hex("0A 0B")), OutOfBoundsException);
    EXPECT_EQ(c.getProperty("#_byte").extract<std::uint16_t>(), 3);
    EXPECT_EQ(c.getProperty("0_byte").extract<std::uint8_t>(), 0x0A);
    EXPECT_EQ(c.getProperty("1_byte").extract<std::uint8_t>(), 0x0B);
    EXPECT_EQ(description(c, "0_byte"), "1. Byte");
    // The description is written before the octet is read, so the missing third byte leaves a
    // description without a value.
    EXPECT_EQ(description(c, "2_byte"), "3. Byte");
    EXPECT_FALSE(c.hasPropertyKey("2_byte"));
}

TEST(VexoSubServiceDecoderTest, ADecodingIntoAFilledCollectionKeepsItsItemKeys)
{
    PropertyCollection c;
    decodeVexoSubService(c, 0xC1, 0, 1, hex("00 01 00 01 0A"));
    // The new count replaces the old one, but 0_dp keeps id 1 and value 0A instead of taking 7 and
    // 0B. Only 1_dp, absent so far, is filled from this data. Use a fresh collection to see one
    // telegram alone.
    decodeVexoSubService(c, 0xC1, 0, 2, hex("00 07 00 01 0B  00 08 00 00"));
    EXPECT_EQ(c.getProperty("#_dp").extract<std::uint16_t>(), 2);
    EXPECT_EQ(c.getProperty("0_dp.id").extract<std::uint16_t>(), 1); // kept from the first decoding
    EXPECT_EQ(decodedBytes(c, "0_dp.value"), hex("0A"));
    EXPECT_EQ(c.getProperty("1_dp.id").extract<std::uint16_t>(), 8);

    decodeVexoSubService(c, 0x86, 0, 0, hex("07"));
    decodeVexoSubService(c, 0x86, 0, 0, hex("08"));
    EXPECT_EQ(text(c, "error_code:description"), "Bad datapoint command");
}

TEST(VexoSubServiceDecoderTest, TheClientKeyNeverShows)
{
    PropertyCollection c;
    // The start number 53 is 0x35, the id of the first item. The second item, 0x36, is the client
    // key: its value must not reach the collection, neither as data nor inside the copy of the
    // item's octets.
    decodeVexoSubService(c, 0xC2, 53, 2, hex("00 35 01 07  00 36 04 AA BB CC DD"));
    EXPECT_EQ(decodedBytes(c, "0_item.data"), hex("07"));
    EXPECT_EQ(decodedBytes(c, "0_item.frame.data"), hex("00 35 01 07"));
    EXPECT_EQ(text(c, "0_item.id:description"), "StatusFlags");
    EXPECT_EQ(text(c, "1_item.data"), "********");
    // The copy keeps id, length and size, and only the four key octets become zero. The asterisks
    // above do not follow the length: there are eight for a key of 4.
    EXPECT_EQ(decodedBytes(c, "1_item.frame.data"), hex("00 36 04 00 00 00 00"));
    EXPECT_EQ(c.getProperty("1_item.data_length").extract<std::uint8_t>(), 4);
    EXPECT_EQ(text(c, "1_item.id:description"), "ClientKey");
}
