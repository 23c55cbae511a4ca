/*
 * Covers the three FT1.2 frame forms: the single acknowledge octet, the four-octet fixed form and
 * the variable form, whose data, checksum and end lie where the first length octet puts them.
 * Small helpers assemble expected keys and values for table rows that a shared conformance check
 * runs. Further tests tell the forms apart by shape, set control bits, move the data, build frames
 * from property collections and check that a key inside a carried telegram is masked when decoded.
 * Checksums are plain stored octets in all of this; nothing here expects them to be computed or
 * compared.
 */
#include "frame/FrameException.h"
#include "frame/ft12/AckFrame.h"
#include "frame/ft12/FixedLengthFrame.h"
#include "frame/ft12/FrameShape.h"
#include "frame/ft12/VariableLengthFrame.h"
#include "support/CollectionKeys.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::ft12;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::test::row;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using tarvo::utility::PropertyCollection;

namespace {

// The keys of the control octet, from its highest bit down. Both longer forms share them, and
// values() pairs by position, so the order here must match the order of the expected values.
const tarvo::test::Keys ControlKeys{"dir", "prm", "fcb", "fcv", "function_code"};

// Puts the control keys between those in front of the control octet and those behind it.
tarvo::test::Keys keys(std::initializer_list<const char*> head, std::initializer_list<const char*> tail)
{
    tarvo::test::Keys all(head.begin(), head.end());
    all.insert(all.end(), ControlKeys.begin(), ControlKeys.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

/// The keys with their values, one for one.
std::vector<tarvo::test::DecodedValue> values(const tarvo::test::Keys& keys, std::vector<Poco::Dynamic::Var> values)
{
    std::vector<tarvo::test::DecodedValue> all;
    // Stopping at the shorter list keeps a miscounted row from reading out of range; the check
    // after the loop then reports the mismatch. It has to be an EXPECT, because an ASSERT does not
    // compile in a function that returns a value.
    for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
        all.push_back({keys[i], values[i]});
    EXPECT_EQ(keys.size(), values.size());
    return all;
}

/// An L_Data.req carrying A_Authorize_Request with the key 11 22 33 44 at its last four octets.
const Bytes AuthorizeRequest = hex("11 00 B0 60 11 01 11 05 06 43 D1 00 11 22 33 44");

} // namespace

TEST(Ft12FrameTest, Conformance)
{
    const auto fixedKeys = keys({"start"}, {"checksum", "end"});
    const auto variableKeys = keys({"start1", "length1", "length2", "start2"}, {"data", "checksum", "end"});
    const auto unreadable = vtext("---");
    // The control octet 0x73 is 0111 0011: dir 0, then prm, fcb and fcv 1, and function code 3. In
    // the variable form with length L the data starts at octet 5, the checksum lies at 5 + L and
    // the end at 6 + L. With L = 2 in eight octets, the data is AA 5A, the checksum reads the 16
    // at octet 7 and the end would be octet 8, so it decodes as "---".
    const std::vector<tarvo::test::FrameRow> rows{
        row<AckFrame>({0xE5}, 1, {"ack"}).decodes({0xE6}, {{"ack", v8(0xE6)}}),
        row<FixedLengthFrame>(hex("10 00 00 16"), 4, fixedKeys)
            // a wrong checksum decodes as stored
            .decodes(hex("10 73 00 16"),
                     values(fixedKeys, {v8(0x10), v8(0), v8(1), v8(1), v8(1), v8(3), v8(0x00), v8(0x16)})),
        row<VariableLengthFrame>(hex("68 00 00 68 00 00 16"), 5, variableKeys)
            .decodes(hex("68 03 03 68 73 AA BB CC 5A 16"),
                     values(variableKeys, {v8(0x68), v8(3), v8(3), v8(0x68), v8(0), v8(1), v8(1), v8(1), v8(3),
                                           vbytes(hex("AA BB CC")), v8(0x5A), v8(0x16)}))
            // one octet short of L + 7: the end lies past the frame
            .decodes(hex("68 02 02 68 73 AA 5A 16"),
                     values(variableKeys, {v8(0x68), v8(2), v8(2), v8(0x68), v8(0), v8(1), v8(1), v8(1), v8(3),
                                           vbytes(hex("AA 5A")), v8(0x16), unreadable}))
            // length1 past the end: only the fields it moves are unreadable
            .decodes(hex("68 09 09 68 F5 01 02 16"),
                     values(variableKeys, {v8(0x68), v8(9), v8(9), v8(0x68), v8(1), v8(1), v8(1), v8(1), v8(5),
                                           unreadable, unreadable, unreadable})),
    };
    for (const auto& r : rows)
        tarvo::test::checkFrameRow(r);
}

TEST(Ft12FrameTest, ShapesTellTheForms)
{
    struct Case
    {
        Bytes octets;
        const char* name; // the frame the decoder builds; nullptr for no FT1.2 shape
    };
    // An acknowledge must be one octet of E5, the fixed form exactly four octets from 10 to 16.
    // The variable form needs 68 first, 16 last and more than six octets.
    const Case cases[] = {
        {{0xE5}, "AckFrame"},
        {{0xE6}, nullptr},
        {{}, nullptr},
        {hex("E5 E5"), nullptr},
        {hex("10 40 16"), nullptr},
        {hex("10 40 40 16"), "FixedLengthFrame"},
        {hex("10 00 00 00"), nullptr},
        {hex("16 00 00 10"), nullptr},
        {hex("68 00 00 68 16"), nullptr},
        {hex("68 00 00 68 00 16"), nullptr},
        {hex("68 00 00 68 00 00 16"), "VariableLengthFrame"},
        // neither the lengths nor the second start octet are looked at
        {hex("68 02 05 00 53 00 16"), "VariableLengthFrame"},
        {hex("68 00 00 68 00 00 17"), nullptr},
        {hex("10 00 00 68 00 00 16"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(tarvo::test::hexText(c.octets));
        Bytes octets = c.octets;
        const Buffer buffer(octets.data(), octets.size(), Buffer::Reference);
        EXPECT_EQ(isValid(buffer), c.name != nullptr);
        PropertyCollection collection;
        // A key set beforehand shows that octets of no known shape add nothing to the collection
        // and remove nothing from it.
        collection.setProperty("kept", 1);
        toPropertyCollection(collection, buffer);
        if (c.name == nullptr)
        {
            EXPECT_EQ(tarvo::test::keysOf(collection), (std::vector<std::string>{"kept"}));
            continue;
        }
        EXPECT_EQ(collection.getProperty("frame.name").toString(), c.name);
        EXPECT_EQ(collection.getProperty("frame.protocol").toString(), "ft12");
        EXPECT_EQ(decodedBytes(collection, "frame.data"), c.octets);
    }
}

TEST(Ft12FrameTest, ControlFieldSettersTouchTheirOwnBits)
{
    struct Case
    {
        const char* name;
        // Holds a pointer to a member function; the call passes the frame as the first argument.
        std::function<void(FixedLengthFrame&, std::uint8_t)> setFixed;
        std::function<void(VariableLengthFrame&, std::uint8_t)> setVariable;
        std::uint8_t argument; // stored in the field: its bit 0, or its low nibble
        // The whole control octet expected after the call when it was 0x00 before, and below when
        // it was 0xFF.
        std::uint8_t fromZero;
        std::uint8_t fromOnes;
    };
    // Only the low bits of the argument count. For dir, 0x03 has bit 0 set and gives 0x80 from
    // zero, while 0xFE has it clear and gives 0x7F from ones. Function code 0x29 keeps its low
    // nibble 9, giving 0x09 and 0xF9.
    const Case cases[] = {
        {"dir", &FixedLengthFrame::setDIR, &VariableLengthFrame::setDIR, 0x03, 0x80, 0xFF},
        {"dir cleared", &FixedLengthFrame::setDIR, &VariableLengthFrame::setDIR, 0xFE, 0x00, 0x7F},
        {"prm", &FixedLengthFrame::setPRM, &VariableLengthFrame::setPRM, 0x01, 0x40, 0xFF},
        {"prm cleared", &FixedLengthFrame::setPRM, &VariableLengthFrame::setPRM, 0x02, 0x00, 0xBF},
        {"fcb", &FixedLengthFrame::setFCB, &VariableLengthFrame::setFCB, 0xFF, 0x20, 0xFF},
        {"fcb cleared", &FixedLengthFrame::setFCB, &VariableLengthFrame::setFCB, 0x00, 0x00, 0xDF},
        {"fcv", &FixedLengthFrame::setFCV, &VariableLengthFrame::setFCV, 0x01, 0x10, 0xFF},
        {"fcv cleared", &FixedLengthFrame::setFCV, &VariableLengthFrame::setFCV, 0x10, 0x00, 0xEF},
        {"function code", &FixedLengthFrame::setFunctionCode, &VariableLengthFrame::setFunctionCode, 0x1F, 0x0F, 0xFF},
        {"function code cleared", &FixedLengthFrame::setFunctionCode, &VariableLengthFrame::setFunctionCode, 0xF0, 0x00,
         0xF0},
        {"function code 9", &FixedLengthFrame::setFunctionCode, &VariableLengthFrame::setFunctionCode, 0x29, 0x09, 0xF9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both starting values are needed: from zeros a setter that sets foreign bits shows, from
        // ones a setter that clears them.
        for (const std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0xFF}})
        {
            const std::uint8_t expected = start == 0 ? c.fromZero : c.fromOnes;
            FixedLengthFrame fixed;
            // The control octet is octet 1 of the fixed form and octet 4 of the variable one.
            fixed.set(1, start);
            c.setFixed(fixed, c.argument);
            EXPECT_EQ(fixed.getVector(), (Bytes{0x10, expected, 0x00, 0x16}));
            VariableLengthFrame variable;
            variable.set(4, start);
            c.setVariable(variable, c.argument);
            EXPECT_EQ(variable.getVector(), (Bytes{0x68, 0x00, 0x00, 0x68, expected, 0x00, 0x16}));
        }
    }

    FixedLengthFrame fixed;
    // 0xA7 is 1010 0111, so neighbouring flags differ and a getter that reads the wrong neighbour
    // fails.
    fixed.set(1, 0xA7);
    EXPECT_EQ(fixed.getDIR(), 1);
    EXPECT_EQ(fixed.getPRM(), 0);
    EXPECT_EQ(fixed.getFCB(), 1);
    EXPECT_EQ(fixed.getFCV(), 0);
    EXPECT_EQ(fixed.getFunctionCode(), 7);
}

TEST(Ft12FrameTest, DataLiesWhereLength1PutsIt)
{
    // a source shorter than L: 0x7002, the frame as it was
    Bytes octets = hex("68 03 03 68 73");
    // The frame works on a copy, so octets keeps the original content to compare with after the
    // refused write.
    VariableLengthFrame frame(octets.data(), octets.size(), Buffer::Copy);
    try
    {
        frame.setData(Buffer(hex("AA BB")));
        ADD_FAILURE() << "short data accepted";
    }
    catch (const BufferTooSmallException& e)
    {
        EXPECT_EQ(e.code(), 0x7002);
    }
    EXPECT_EQ(frame.getVector(), octets);
    // With length1 3 the checksum belongs at octet 8, but the frame still ends after five.
    EXPECT_THROW(frame.getChecksum(), OutOfBoundsException);

    // lengthened to L + 7 with zeros; octets beyond L are ignored; the lengths, checksum and end stay
    frame.setData(Buffer(hex("AA BB CC DD EE")));
    EXPECT_EQ(frame.getVector(), hex("68 03 03 68 73 AA BB CC 00 00"));
    frame.setEnd(0x16);
    frame.setChecksum(0x5A);
    EXPECT_EQ(frame.getVector(), hex("68 03 03 68 73 AA BB CC 5A 16"));
    EXPECT_EQ(frame.getData().getVector(), hex("AA BB CC"));

    // a shorter length1 moves checksum and end; the frame never shrinks
    frame.setLength1(1);
    // With length1 1 the data is octet 5 alone, the checksum octet 6 and the end octet 7. The old
    // octets behind them stay, so the checksum now reads BB, a former data octet.
    frame.setData(Buffer(hex("11")));
    EXPECT_EQ(frame.getVector(), hex("68 01 03 68 73 11 BB CC 5A 16"));
    EXPECT_EQ(frame.getChecksum(), 0xBB);
    // The defaults write the end octet at its present place, octet 7, and leave lengths, data and
    // checksum alone. The 5A 16 behind it is left over from the longer frame.
    frame.setDefaults();
    EXPECT_EQ(frame.getVector(), hex("68 01 03 68 73 11 BB 16 5A 16"));

    // length1 0: the data is empty and writes nothing
    VariableLengthFrame empty;
    empty.setData(Buffer());
    EXPECT_EQ(empty.getVector(), hex("68 00 00 68 00 00 16"));
    EXPECT_EQ(empty.getData().getSize(), 0u);
}

TEST(Ft12FrameTest, SizedConstructorNeedsRoomForTheEnd)
{
    // Even without data the end lies at octet 6, so seven octets are the least. With ten, the end
    // still goes to octet 6 and zeros follow it.
    EXPECT_THROW(VariableLengthFrame(6, 6), OutOfBoundsException);
    const VariableLengthFrame frame(10, 10);
    EXPECT_EQ(frame.getVector(), hex("68 00 00 68 00 00 16 00 00 00"));
}

TEST(Ft12FrameTest, BuiltFromProperties)
{
    PropertyCollection fixedForm;
    // Only prm and function code 9 are set: 0x40 + 0x09 = 0x49. The eight keys are the fields
    // alone, without the frame.* keys a decoded frame adds.
    FixedLengthFrame::toPropertyCollection(fixedForm, 0x10, 0, 1, 0, 0, 9, 0x49, 0x16);
    EXPECT_EQ(tarvo::test::keysOf(fixedForm).size(), 8u);
    EXPECT_EQ(FixedLengthFrame(fixedForm).getVector(), hex("10 49 49 16"));

    // the static form stores values as given: neither bits masked nor lengths checked
    PropertyCollection variableForm;
    VariableLengthFrame::toPropertyCollection(variableForm, 0x68, 3, 3, 0x68, 1, 0, 0, 0, 0x1F,
                                              Buffer(hex("AA BB CC DD EE")), 0x5A, 0x16);
    EXPECT_EQ(variableForm.getProperty("dir").extract<std::uint8_t>(), 1);
    // The five-bit value stays whole in the collection and is masked only when a frame is built:
    // dir gives 0x80 and the low nibble 0x0F, hence the control octet 8F below.
    EXPECT_EQ(variableForm.getProperty("function_code").extract<std::uint8_t>(), 0x1F);
    EXPECT_EQ(decodedBytes(variableForm, "data"), hex("AA BB CC DD EE"));
    // length1 3 with five data octets: ten octets holding the first three
    EXPECT_EQ(VariableLengthFrame(variableForm).getVector(), hex("68 03 03 68 8F AA BB CC 5A 16"));

    // The three changes build on each other: data shorter than length1, then data as text, then a
    // length that does not fit an octet. The last one fails on the length although the data is
    // still text, so length1 is converted before the data.
    variableForm.setProperty("data", hex("AA BB"));
    EXPECT_THROW(VariableLengthFrame{variableForm}, BufferTooSmallException);
    variableForm.setProperty("data", std::string("AA BB CC"));
    EXPECT_THROW(VariableLengthFrame{variableForm}, Poco::BadCastException);
    variableForm.setProperty("length1", 256);
    EXPECT_THROW(VariableLengthFrame{variableForm}, Poco::RangeException);

    // a missing key fails after the fields before it have taken their values
    PropertyCollection partial;
    // Every value differs from the frame's defaults, which shows how far the fill got: start 11
    // and control FA are taken, while checksum 00 and end 16 remain. Nothing is rolled back.
    FixedLengthFrame::toPropertyCollection(partial, 0x11, 1, 1, 1, 1, 0xA, 0x00, 0x17);
    partial.removeProperty("checksum");
    FixedLengthFrame frame;
    EXPECT_THROW(frame.fromPropertyCollection(partial), Poco::NotFoundException);
    EXPECT_EQ(frame.getVector(), hex("11 FA 00 16"));

    PropertyCollection ack;
    // The acknowledge octet is taken as given, not limited to E5.
    AckFrame::toPropertyCollection(ack, 0x42);
    EXPECT_EQ(AckFrame(ack).getAck(), 0x42);
}

TEST(Ft12FrameTest, CarriedTelegramHidesItsKey)
{
    // Length 0x10 matches the 16 telegram octets, so the data field is exactly the telegram and
    // its key the last four octets of it.
    Bytes octets = tarvo::test::concat({hex("68 10 10 68 73"), AuthorizeRequest, hex("5A 16")});
    const VariableLengthFrame frame(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection decoded;
    frame.toPropertyCollection(decoded);
    const Bytes hidden = hex("11 00 B0 60 11 01 11 05 06 43 D1 00 00 00 00 00");
    EXPECT_EQ(decodedBytes(decoded, "data"), hidden);
    // The raw octets have to be masked as well, or the key would still be readable from
    // frame.data.
    EXPECT_EQ(decodedBytes(decoded, "frame.data"), tarvo::test::concat({hex("68 10 10 68 73"), hidden, hex("5A 16")}));
    EXPECT_EQ(decoded.getProperty("checksum").extract<std::uint8_t>(), 0x5A);
    EXPECT_EQ(frame.getData().getVector(), AuthorizeRequest); // the frame itself keeps its octets

    PropertyCollection built;
    // The static form masks the key too, although no frame object is involved.
    VariableLengthFrame::toPropertyCollection(built, 0x68, 0x10, 0x10, 0x68, 0, 1, 1, 1, 3, Buffer(AuthorizeRequest),
                                              0x5A, 0x16);
    EXPECT_EQ(decodedBytes(built, "data"), hidden);
}
