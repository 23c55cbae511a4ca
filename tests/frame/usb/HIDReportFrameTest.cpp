/*
 * Checks the 64-octet HID report frames and the free functions that validate, decode and dump
 * them. report() makes a report with three leading octets and zeros behind them, and the tests
 * fill in the fields they need. A report with sequence number 1 has a start header, which leaves
 * 53 octets for its body; a continuing report has 61. The dump tests check that key octets are
 * masked, also when a telegram goes on in the next report.
 */
#include "frame/FrameException.h"
#include "frame/usb/HIDReportDecoder.h"
#include "frame/usb/HIDReportFrame.h"
#include "frame/usb/HIDReportFramePartial.h"
#include "frame/usb/HIDReportFrameStart.h"
#include "utility/PropertyCollection.h"

#include <boost/signals2.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::frame;
using namespace tarvo::frame::usb;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The info octet holds the sequence number in its high nibble and the packet type in its low one:
// 0x13 is sequence 1, type 3. The length is written as given, so invalid values can be built too.
Bytes report(std::uint8_t info, std::uint8_t length)
{
    Bytes bytes(64, 0);
    bytes[0] = 1;
    bytes[1] = info;
    bytes[2] = length;
    return bytes;
}

/// The keys the free decoder writes, in the order it writes them.
std::vector<std::string> decodeInOrder(PropertyCollection& collection, const Bytes& bytes)
{
    std::vector<std::string> keys;
    // Records each modification as it happens, so a key written twice would appear twice. The
    // lambda refers to the local vector; the scoped connection ends it on return, before a later
    // change to the collection could reach a vector that is gone.
    boost::signals2::scoped_connection c = collection.getModifiedSignal().connect(
        [&keys](const std::string& key, const Poco::Dynamic::Var&) { keys.push_back(key); });
    toPropertyCollection(collection, Buffer(bytes));
    return keys;
}

} // namespace

TEST(HIDReportFrameTest, DefaultIsReportIdOneThenZeros)
{
    // The length octet is zero too, so a default frame does not pass isValid until a length is
    // set.
    Bytes expected(64, 0);
    expected[0] = 1;
    EXPECT_EQ(HIDReportFrame().getVector(), expected);
    EXPECT_EQ(HIDReportFramePartial().getVector(), expected);
    EXPECT_EQ(HIDReportFrameStart().getVector(), expected);
}

TEST(HIDReportFrameTest, ConstructorsNeedSixtyFourOctets)
{
    Bytes short63(63, 0);
    Bytes long65(65, 0);
    EXPECT_THROW(HIDReportFrame(short63.data(), short63.size(), Buffer::Reference), BufferTooSmallException);
    EXPECT_THROW(HIDReportFrameStart(short63.data(), short63.size(), Buffer::Copy), BufferTooSmallException);
    EXPECT_THROW(HIDReportFramePartial(short63.data(), short63.size(), Buffer::Copy), BufferTooSmallException);
    // Construction asks for at least 64 octets, while isValid asks for exactly 64. A 65-octet
    // buffer therefore makes a frame but is not a valid report.
    EXPECT_NO_THROW(HIDReportFrame(long65.data(), long65.size(), Buffer::Reference));
    EXPECT_FALSE(isValid(Buffer(short63)));
    EXPECT_FALSE(isValid(Buffer(long65)));
}

TEST(HIDReportFrameTest, ValidityBoundaries)
{
    struct Case
    {
        std::uint8_t id;
        std::uint8_t info;
        std::uint8_t length;
        bool valid;
    };
    // Accepted are report id 1, the tested sequence numbers 1, 2 and 5, types 3 to 6 and lengths
    // from 1 to 61, the upper limit being 64 minus the three leading octets. Each rejected case
    // breaks one of these: sequence 0 or 6, type 2 or 7, length 0 or 62, id 2.
    const Case cases[] = {
        {1, 0x13, 1, true},  {1, 0x53, 61, true}, {1, 0x16, 61, true}, {1, 0x03, 10, false},
        {1, 0x63, 10, false}, {1, 0x12, 10, false}, {1, 0x17, 10, false}, {1, 0x13, 0, false},
        {1, 0x13, 62, false}, {2, 0x13, 10, false}, {1, 0x14, 10, true}, {1, 0x25, 10, true},
    };
    for (const auto& c : cases)
    {
        Bytes bytes = report(c.info, c.length);
        bytes[0] = c.id;
        // The casts to int are needed because a std::uint8_t would be streamed as a character.
        EXPECT_EQ(isValid(Buffer(bytes)), c.valid) << std::hex << int(c.id) << " " << int(c.info) << " "
                                                  << std::dec << int(c.length);
    }
}

TEST(HIDReportFrameTest, PacketInfoNibbles)
{
    Bytes bytes = report(0x13, 10);
    HIDReportFrame frame(bytes.data(), bytes.size(), Buffer::Reference);
    EXPECT_EQ(frame.getSequenceNumber(), 1);
    EXPECT_EQ(frame.getPacketType(), 3);
    // Only the low nibble of the argument is used and the other half of the octet is kept: 0x12
    // gives 2, so 0x13 becomes 0x23. The packet type then takes 6 from 0x16, giving 0x26. The
    // frame refers to bytes, so the change is visible there.
    frame.setSequenceNumber(0x12);
    EXPECT_EQ(bytes[1], 0x23);
    frame.setPacketType(0x16);
    EXPECT_EQ(bytes[1], 0x26);
    EXPECT_EQ(frame.getDataLength(), 10);
}

TEST(HIDReportFrameTest, StartHeaderFields)
{
    Bytes bytes = report(0x13, 10);
    // High octet first: 01 02 is a body length of 258, and AB CD below is the manufacturer code.
    // 258 is more than one report can hold; the getter returns it as it stands.
    bytes[5] = 0x01;
    bytes[6] = 0x02;
    bytes[9] = 0xAB;
    bytes[10] = 0xCD;
    HIDReportFrameStart frame(bytes.data(), bytes.size(), Buffer::Reference);
    EXPECT_EQ(frame.getBodyLength(), 258);
    EXPECT_EQ(frame.getManufacturerCode(), 0xABCD);
    frame.setProtocolID(15);
    frame.setEMIID(3);
    frame.setHeaderLength(8);
    EXPECT_EQ(bytes[7], 15);
    EXPECT_EQ(bytes[8], 3);
    EXPECT_EQ(bytes[4], 8);
    // The start header ends at octet 10, leaving 64 - 11 = 53 octets. Without it the body begins
    // at octet 3 and has 61.
    EXPECT_EQ(frame.getReportBody().getSize(), 53u);
    EXPECT_EQ(HIDReportFrame().getReportBody().getSize(), 61u);
}

TEST(HIDReportFrameTest, SetReportBodyCopiesExactlyTheBodyWidth)
{
    HIDReportFrameStart start;
    // 52 octets are one too few. Of the 60 given next, the first 53 are copied to octets 11 to 63
    // and the rest is dropped, so the report stays at 64 octets and its header is untouched.
    EXPECT_THROW(start.setReportBody(Buffer(Bytes(52, 0x55))), BufferTooSmallException);
    start.setReportBody(Buffer(Bytes(60, 0x55)));
    EXPECT_EQ(start.getSize(), 64u);
    EXPECT_EQ(start.get(10), 0);
    EXPECT_EQ(start.get(11), 0x55);
    EXPECT_EQ(start.get(63), 0x55);
    HIDReportFramePartial partial;
    // The same 60 octets that were enough for a start report are one short here, where the body is
    // 61 wide.
    EXPECT_THROW(partial.setReportBody(Buffer(Bytes(60, 1))), BufferTooSmallException);
    partial.setReportBody(Buffer(Bytes(61, 2)));
    EXPECT_EQ(partial.get(2), 0);
    EXPECT_EQ(partial.get(3), 2);
}

TEST(HIDReportFrameTest, DecodedFormFollowsTheSequenceNumber)
{
    PropertyCollection start;
    // Sequence number 1 selects the start form; the report with 0x24 below has sequence 2 and gets
    // the partial form without the start header fields.
    const std::vector<std::string> keys = decodeInOrder(start, report(0x13, 10));
    EXPECT_EQ(start.getProperty("frame.name").toString(), "HIDReportFrameStart");
    EXPECT_EQ(start.getProperty("frame.protocol").toString(), "usb");
    EXPECT_EQ(keys, (std::vector<std::string>{"frame.data", "frame.size", "frame.protocol", "frame.name",
                                                       "report_id", "sequence_number", "packet_type", "data_length",
                                                       "protocol_version", "header_length", "body_length",
                                                       "protocol_id", "emiid", "manufacturer_code", "report_body"}));
    EXPECT_EQ(start.getProperty("report_body").extract<Bytes>().size(), 53u);
    // The value keeps its 16-bit type in the collection and is not widened to int.
    EXPECT_EQ(start.getProperty("body_length").type(), typeid(std::uint16_t));

    PropertyCollection partial;
    toPropertyCollection(partial, Buffer(report(0x24, 10)));
    EXPECT_EQ(partial.getProperty("frame.name").toString(), "HIDReportFramePartial");
    EXPECT_FALSE(partial.hasPropertyKey("protocol_id"));
    EXPECT_EQ(partial.getProperty("report_body").extract<Bytes>().size(), 61u);

    PropertyCollection tooShort;
    EXPECT_THROW(toPropertyCollection(tooShort, Buffer(Bytes(63, 1))), BufferTooSmallException);
}

TEST(HIDReportFrameTest, PropertyFormRoundTripsAndNeedsAFullBody)
{
    // Octets 3 to 63 hold their own index, so a field written back to the wrong place changes the
    // result.
    Bytes bytes = report(0x15, 61);
    for (std::size_t i = 3; i < 64; ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    PropertyCollection collection;
    HIDReportFrameStart(bytes.data(), bytes.size(), Buffer::Copy).toPropertyCollection(collection);
    EXPECT_EQ(HIDReportFrameStart(collection).getVector(), bytes);

    // The static form stores a body of ten octets without complaint; the constructor is what
    // insists on 61.
    HIDReportFrame::toPropertyCollection(collection, 1, 2, 4, 5, Buffer(Bytes(10, 1)));
    EXPECT_THROW(HIDReportFrame{collection}, BufferTooSmallException);
    collection.setProperty("report_body", std::string("text"));
    EXPECT_ANY_THROW(HIDReportFrame{collection});
}

TEST(HIDReportFrameTest, DumpShowsHeadersAndHidesKeyMaterial)
{
    // A_Key_Write of key 11 22 33 44 in a cEMI L_Data.req, in one tunnel report.
    const Bytes cemi = {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x01, 0x06, 0x03, 0xD3, 0x01, 0x11, 0x22, 0x33, 0x44};
    // The data length counts the 8-octet header and the telegram: 8 + 16 = 24, shown as 18 in the
    // dump.
    Bytes bytes = report(0x13, static_cast<std::uint8_t>(8 + cemi.size()));
    bytes[4] = 8;
    bytes[6] = static_cast<std::uint8_t>(cemi.size());
    bytes[7] = 1;
    bytes[8] = 3;
    // Three leading octets and the 8-octet header put the telegram at octet 11.
    std::copy(cemi.begin(), cemi.end(), bytes.begin() + 11);
    const std::string text = dumpReport(bytes.data(), bytes.size());
    // rfind with position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(text.rfind("01 13 18 00 08 00 10 01 03 00 00 11 00 BC", 0), 0u) << text;
    EXPECT_EQ(text.find("11 22 33 44"), std::string::npos) << text;
    EXPECT_NE(text.find("03 D3 01 ** ** ** **"), std::string::npos) << text;

    // A report that continues a transfer cannot be read alone: its body is hidden.
    Bytes partial = report(0x24, 3);
    // Dumped with size 5, the report shows its three leading octets and gives only the number of
    // those hidden.
    partial[3] = 0x11;
    EXPECT_EQ(dumpReport(partial.data(), 5), "01 24 03 (2 octets hidden)");
    // Device-feature messages carry no keys.
    Bytes feature = report(0x13, 10);
    feature[7] = 15;
    feature[11] = 5;
    feature[12] = 3;
    EXPECT_EQ(dumpReport(feature.data(), 13), "01 13 0A 00 00 00 00 0F 00 00 00 05 03");
}

TEST(HIDReportFrameTest, DumpHidesTheKeyOfATelegramThatGoesOnInTheNextReport)
{
    // An authentication-only S-A_Data around A_Key_Write of key 11 22 33 44; the first report
    // ends behind the key, the authentication code comes in the next one. Taken whole, the
    // report's last four octets would be the code.
    const Bytes cemi = {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x01, 0x13, 0x03, 0xF1, 0x08, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x09, 0x03, 0xD3, 0x01, 0x11, 0x22, 0x33, 0x44};
    // The body length announces the whole telegram, 25 + 4 = 29 octets, while this report carries
    // 25. A dump that took the 25 as complete would place the code on the last four octets, where
    // the key is.
    const std::size_t whole = cemi.size() + 4;
    // Type 5 says that more reports follow. Type 3 does not, so there only the body length of 29
    // against the 25 octets present shows that the telegram is incomplete.
    for (const std::uint8_t info : {std::uint8_t{0x15}, std::uint8_t{0x13}})
    {
        // Start-partial, and a start-end report whose body length says more.
        Bytes bytes = report(info, static_cast<std::uint8_t>(8 + cemi.size()));
        bytes[4] = 8;
        bytes[6] = static_cast<std::uint8_t>(whole);
        bytes[7] = 1;
        bytes[8] = 3;
        std::copy(cemi.begin(), cemi.end(), bytes.begin() + 11);
        const std::string text = dumpReport(bytes.data(), bytes.size());
        EXPECT_EQ(text.find("11 22 33 44"), std::string::npos) << text;
        EXPECT_NE(text.find("03 D3 01 ** ** ** **"), std::string::npos) << text;
    }
}
