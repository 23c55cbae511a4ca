/*
 * Checks how the KNX application frames pack their fields into octets and what they do when octets
 * or keys are missing. The table-driven tests give a frame a view of an octet vector, run a setter
 * on it and compare the whole vector, so a disturbed neighbouring bit fails as well. Other tests
 * pass through a PropertyCollection: decode fills one from a frame, and the collection constructor
 * or fromPropertyCollection turns it back into octets. The rest covers variable tails, frames
 * sized below their minimum and the metadata that accompanies the restart erase code.
 */
#include "frame/FrameException.h"
#include "frame/knx/GroupValueResponse.h"
#include "frame/knx/GroupValueWrite.h"
#include "frame/knx/GroupValueWriteShort.h"
#include "frame/knx/IndividualAddressSerialNumberRead.h"
#include "frame/knx/IndividualAddressSerialNumberWrite.h"
#include "frame/knx/IndividualAddressWrite.h"
#include "frame/knx/MemoryBitWrite.h"
#include "frame/knx/MemoryRead.h"
#include "frame/knx/NetworkParameterRead.h"
#include "frame/knx/RestartType0.h"
#include "frame/knx/RestartType1.h"
#include "frame/knx/RoutingTableRead.h"
#include "frame/knx/RoutingTableResponse.h"
#include "frame/knx/UserMemoryRead.h"
#include "frame/knx/UserMemoryResponse.h"
#include "frame/knx/UserMessageManufacturer1.h"
#include "frame/knx/UserMessageManufacturer6.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::test::Bytes;
using tarvo::utility::PropertyCollection;

namespace {

// Starts from an empty collection, so the keys and metadata a test finds in the result come from
// this one frame.
template <class Frame>
PropertyCollection decode(const Frame& frame)
{
    PropertyCollection c;
    frame.toPropertyCollection(c);
    return c;
}

/// Runs action on a Frame that views octets and returns the octets afterwards.
template <class Frame>
std::function<Bytes(Bytes)> onView(std::function<void(Frame&)> action)
{
    // The octets arrive by value, so each run changes its own copy and the table entry stays
    // intact. Buffer::Reference is essential: the frame writes straight into that copy and the
    // returned vector shows it. With a copying frame the vector would come back unchanged whatever
    // the action did.
    return [action](Bytes octets) {
        Frame frame(octets.data(), octets.size(), Buffer::Reference);
        action(frame);
        return octets;
    };
}

// Both vectors hold complete frames, so bits that must survive are spelled out in the expectation
// next to those that change.
struct OctetCase
{
    const char* what;
    std::function<Bytes(Bytes)> run;
    Bytes before;
    Bytes after;
};

void expectOctets(const std::vector<OctetCase>& cases)
{
    for (const OctetCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.run(c.before), c.after);
    }
}

} // namespace

TEST(ApplicationFrameTest, ApciFormsNeverTouchTheTpciBits)
{
    // The 10-bit form puts bits 9-8 into the low two bits of octet 0 and bits 7-0 into octet 1:
    // 0x6F9 is cut to 0x2F9, so 0x54 becomes 0x56 and octet 1 becomes 0xF9. The 4-bit form splits
    // two and two: 9 is binary 1001, so 10 goes to the low bits of octet 0 and 01 to the top bits
    // of octet 1, turning 0x40 0x05 into 0x42 0x45.
    expectOctets({
        {"10-bit form drops bits above 9",
         onView<IndividualAddressWrite>([](auto& f) { f.setAPCI(0x4C0); }),
         {0xFC, 0xFF, 0x11, 0x05},
         {0xFC, 0xC0, 0x11, 0x05}},
        {"10-bit form writes bits 9-8 into octet 0",
         onView<IndividualAddressSerialNumberRead>([](auto& f) { f.setAPCI(0x3DD); }),
         {0xA8, 0x00, 1, 2, 3, 4, 5, 6},
         {0xAB, 0xDD, 1, 2, 3, 4, 5, 6}},
        {"10-bit form on a manufacturer message",
         onView<UserMessageManufacturer6>([](auto& f) { f.setAPCI(0x6F9); }),
         {0x54, 0xFE, 0x09},
         {0x56, 0xF9, 0x09}},
        {"4-bit form keeps the short data",
         onView<GroupValueWriteShort>([](auto& f) { f.setAPCI(0x12); }),
         {0xFF, 0x3F},
         {0xFC, 0xBF}},
        {"4-bit form keeps the memory count",
         onView<MemoryRead>([](auto& f) { f.setAPCI(9); }),
         {0x40, 0x05, 0x12, 0x34},
         {0x42, 0x45, 0x12, 0x34}},
        {"4-bit form keeps the restart bits",
         onView<RestartType0>([](auto& f) { f.setAPCI(0); }),
         {0x07, 0xBE},
         {0x04, 0x3E}},
    });

    Bytes octets{0xFD, 0x00, 0x00, 0x00};
    const IndividualAddressWrite frame(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(frame.getAPCI(), 0x100); // the TPCI bits do not enter the APCI
    // Reading joins the same two pairs: 0xFE ends in 10 and 0xBF begins with 10, which gives
    // binary 1010, or 10. The six data bits, all set here, stay out of the result.
    Bytes group{0xFE, 0xBF};
    EXPECT_EQ(GroupValueWriteShort(group.data(), group.size(), Buffer::Copy).getAPCI(), 10);
}

TEST(ApplicationFrameTest, ShortGroupValueWriteKeepsSixBitData)
{
    GroupValueWriteShort write;
    // 0x41 is cut to its low six bits, 1, and lands beside the default APCI 2, whose low pair
    // supplies the 0x80 in octet 1.
    write.setData(0x41);
    EXPECT_EQ(write.getVector(), (Bytes{0x00, 0x81}));
    EXPECT_EQ(write.getData(), 1);
    write.setAPCI(1);
    write.setData(0x3F);
    EXPECT_EQ(write.getVector(), (Bytes{0x00, 0x7F}));
    write.setAPCI(2);
    EXPECT_EQ(write.getData(), 63);

    // from a collection: the value is cut to 6 bits; the static form keeps it as passed
    PropertyCollection c;
    // 200 is 0xC8. The static form stores it whole in the collection, and the cut happens only
    // when a frame is built: 0xC8 keeps 0x08 in six bits, and with the 0x80 from APCI 2 octet 1
    // becomes 0x88.
    GroupValueWriteShort::toPropertyCollection(c, 200);
    EXPECT_EQ(c.getProperty("data").extract<std::uint8_t>(), 200);
    c.setProperty("apci", 2);
    const GroupValueWriteShort built(c);
    EXPECT_EQ(built.getVector(), (Bytes{0x00, 0x88}));

    // the long form never reads or writes the six bits
    Bytes octets{0x00, 0xBF};
    // In the long form the data starts at octet 2, so a frame of two octets has an empty tail even
    // though the low bits of octet 1 are set.
    GroupValueWrite longForm(octets.data(), octets.size(), Buffer::Reference);
    longForm.setAPCI(1);
    EXPECT_EQ(octets, (Bytes{0x00, 0x7F}));
    EXPECT_EQ(longForm.getData().getSize(), 0u);
}

TEST(ApplicationFrameTest, FixedBlockRefusesShortSource)
{
    IndividualAddressSerialNumberWrite write;
    write.setNewAddress(0x1105);
    // The snapshot is compared after the refused call, which shows that the source length is
    // checked before the first octet is written.
    const Bytes before = write.getVector();
    try
    {
        write.setSerialNumber(Buffer(Bytes{1, 2, 3, 4, 5}));
        ADD_FAILURE() << "short serial number accepted";
    }
    catch (const BufferTooSmallException& e)
    {
        EXPECT_EQ(e.code(), 0x7002);
    }
    EXPECT_EQ(write.getVector(), before);

    // a longer source gives its first six octets; the new address behind the block stays
    write.setSerialNumber(Buffer(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // The size stays at 14: two octets of APCI, six of serial number, two of new address and four
    // reserved.
    EXPECT_EQ(write.getSize(), 14u);
    EXPECT_EQ(write.getSerialNumber().getVector(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(write.getNewAddress(), 0x1105);

    // the same refusal from a collection comes after the APCI is written
    PropertyCollection c;
    c.setProperty("apci", 0x3DD);
    c.setProperty("serial_number", Bytes{9, 9, 9});
    IndividualAddressSerialNumberRead read;
    // A marker in the first serial number octet. It must still be there after the exception, while
    // the APCI already has its value from the collection.
    read.set(2, 0x77);
    EXPECT_THROW(read.fromPropertyCollection(c), BufferTooSmallException);
    EXPECT_EQ(read.getAPCI(), 0x3DD);
    EXPECT_EQ(read.get(2), 0x77);
}

TEST(ApplicationFrameTest, RoundTripThroughTheDecodedForm)
{
    // what no field covers (TPCI bits, spare bits, reserved octets) comes back zero
    struct Case
    {
        const char* what;
        std::function<Bytes(Bytes)> roundTrip;
        Bytes octets;
        Bytes rebuilt;
    };
    // The null pointer serves only to carry the frame type into the generic lambda and is never
    // dereferenced. The lambda it returns decodes the received octets and builds a second frame
    // from the collection alone, so whatever has no key of its own is lost on the way.
    auto through = [](auto* tag) {
        using Frame = std::remove_pointer_t<decltype(tag)>;
        return [](Bytes octets) {
            const Frame received(octets.data(), octets.size(), Buffer::Reference);
            return Frame(decode(received)).getVector();
        };
    };
    // In the restart row 0x57 keeps only its two APCI bits and becomes 0x03. Octet 1 goes from
    // 0xBF to 0xA1: the APCI bits, the response flag in bit 5 and the restart type in bit 0
    // return, while bits 4 to 1 come back clear.
    const std::vector<Case> cases{
        {"memory bit write",
         through(static_cast<MemoryBitWrite*>(nullptr)),
         {0x03, 0xD0, 0x02, 0x12, 0x34, 0x0F, 0xF0},
         {0x03, 0xD0, 0x02, 0x12, 0x34, 0x0F, 0xF0}},
        {"restart: spare bits of octet 1",
         through(static_cast<RestartType1*>(nullptr)),
         {0x57, 0xBF, 0x07, 0x01},
         {0x03, 0xA1, 0x07, 0x01}},
        {"serial number write: reserved octets",
         through(static_cast<IndividualAddressSerialNumberWrite*>(nullptr)),
         {0x03, 0xDE, 1, 2, 3, 4, 5, 6, 0x11, 0x05, 9, 9, 9, 9},
         {0x03, 0xDE, 1, 2, 3, 4, 5, 6, 0x11, 0x05, 0, 0, 0, 0}},
        {"long group value: bits 5-0 of octet 1",
         through(static_cast<GroupValueResponse*>(nullptr)),
         {0x00, 0x7F, 0xAB},
         {0x00, 0x40, 0xAB}},
        {"user memory: both nibbles and the data",
         through(static_cast<UserMemoryResponse*>(nullptr)),
         {0x02, 0xC1, 0xF2, 0x00, 0x01, 0xAA, 0xBB},
         {0x02, 0xC1, 0xF2, 0x00, 0x01, 0xAA, 0xBB}},
        {"network parameter with test info",
         through(static_cast<NetworkParameterRead*>(nullptr)),
         {0x03, 0xDA, 0x00, 0x0B, 0x01, 0x05, 0x06},
         {0x03, 0xDA, 0x00, 0x0B, 0x01, 0x05, 0x06}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.roundTrip(c.octets), c.rebuilt);
    }
}

TEST(ApplicationFrameTest, MissingKeyRaisesAfterTheApciIsWritten)
{
    PropertyCollection c;
    RoutingTableRead frame;
    frame.setAddress(0x0120);
    EXPECT_THROW(frame.fromPropertyCollection(c), Poco::NotFoundException); // no "apci": nothing written
    EXPECT_EQ(frame.getVector(), (Bytes{0x03, 0xC1, 0x00, 0x01, 0x20}));

    // 0x3C2 differs from the frame's default 0x3C1, so a written APCI can be told from an
    // untouched one. The address is present but is not reached, because the number is looked up
    // before it.
    c.setProperty("apci", 0x3C2);
    c.setProperty("address", 0x0777);
    try
    {
        frame.fromPropertyCollection(c);
        ADD_FAILURE() << "missing number accepted";
    }
    catch (const Poco::NotFoundException& e)
    {
        EXPECT_NE(e.displayText().find("number"), std::string::npos);
    }
    EXPECT_EQ(frame.getAPCI(), 0x3C2);
    EXPECT_EQ(frame.getAddress(), 0x0120); // read after the missing key
    EXPECT_THROW(RoutingTableRead{c}, Poco::NotFoundException);

    // a tail that is not a byte vector fails after the APCI too
    PropertyCollection m;
    m.setProperty("apci", 761);
    m.setProperty("data", std::string("01 02"));
    UserMessageManufacturer1 message;
    // Clearing the APCI first makes sure that the 761 found after the exception was taken from the
    // collection and is not the default.
    message.setAPCI(0);
    EXPECT_THROW(message.fromPropertyCollection(m), Poco::BadCastException);
    EXPECT_EQ(message.getAPCI(), 761);
    EXPECT_THROW(UserMessageManufacturer1{m}, Poco::BadCastException);

    // an empty byte vector is a tail of no octets
    PropertyCollection g;
    g.setProperty("apci", 1);
    g.setProperty("data", Bytes{});
    EXPECT_EQ(GroupValueResponse(g).getVector(), (Bytes{0x00, 0x40}));
}

TEST(ApplicationFrameTest, RestartEraseCodeMetadata)
{
    // The entry index counts from zero while the erase codes start at 1, so entry 0 describes code
    // 1 and entry 6 describes code 7.
    const std::map<std::string, std::string> expected{
        {"erase_code.enum.count", "7"},   {"erase_code.enum.0.key", "(1) Confirmed Restart"},
        {"erase_code.enum.0.value", "1"}, {"erase_code.enum.1.key", "(2) Factory Reset"},
        {"erase_code.enum.1.value", "2"}, {"erase_code.enum.2.key", "(3) Reset Individual Address"},
        {"erase_code.enum.2.value", "3"}, {"erase_code.enum.3.key", "(4) Reset Application Programm"},
        {"erase_code.enum.3.value", "4"}, {"erase_code.enum.4.key", "(5) Reset Parameter"},
        {"erase_code.enum.4.value", "5"}, {"erase_code.enum.5.key", "(6) Reset Links"},
        {"erase_code.enum.5.value", "6"}, {"erase_code.enum.6.key", "(7) Factory Reset without IA"},
        {"erase_code.enum.6.value", "7"},
    };
    // Turning each value into text allows one comparison of the whole map, but it hides the value
    // types. The type of the count is therefore checked separately.
    auto metaOf = [](const PropertyCollection& c) {
        std::map<std::string, std::string> meta;
        for (const auto& [key, value] : c.getMetaMap())
            meta[key] = value.toString();
        return meta;
    };

    Bytes octets{0x03, 0x81, 0x02, 0x00};
    RestartType1 frame(octets.data(), octets.size(), Buffer::Reference);
    const PropertyCollection c = decode(frame);
    EXPECT_EQ(c.getProperty("erase_code").extract<std::uint8_t>(), 2);
    EXPECT_EQ(metaOf(c), expected);
    EXPECT_EQ(c.getPropertyMeta("erase_code.enum.count", 0).type(), typeid(std::int32_t));

    // written even when the erase code itself cannot be read
    frame.setSize(2);
    const PropertyCollection shortFrame = decode(frame);
    EXPECT_EQ(shortFrame.getProperty("erase_code").toString(), "---");
    EXPECT_EQ(shortFrame.getProperty("response").extract<std::uint8_t>(), 0);
    EXPECT_EQ(metaOf(shortFrame), expected);

    // no other restart frame and no static form carries it
    EXPECT_TRUE(metaOf(decode(RestartType0())).empty());
    PropertyCollection s;
    RestartType1::toPropertyCollection(s, 0, 1, 9, 0);
    EXPECT_TRUE(metaOf(s).empty());
    EXPECT_EQ(s.getProperty("erase_code").extract<std::uint8_t>(), 9);
}

TEST(ApplicationFrameTest, SharedOctetsKeepTheirNeighbours)
{
    // A value wider than its field loses its upper bits instead of spilling over. The flag value 2
    // has a clear low bit, so 0xA1 becomes 0x81; the nibble value 0x1F becomes 0xF; the count 0x41
    // becomes 1 in the six bits of MemoryRead but stays 0x41 in the full octet of MemoryBitWrite.
    expectOctets({
        {"restart flags are one bit each",
         onView<RestartType0>([](auto& f) {
             f.setResponse(1);
             f.setRestartType(3);
         }),
         {0x03, 0x9E},
         {0x03, 0xBF}},
        {"a response flag of 2 stores 0",
         onView<RestartType1>([](auto& f) { f.setResponse(2); }),
         {0x03, 0xA1, 0, 0},
         {0x03, 0x81, 0, 0}},
        {"user memory extension nibble",
         onView<UserMemoryRead>([](auto& f) { f.setAddressExtension(0x1F); }),
         {0x02, 0xC0, 0x05, 0, 0},
         {0x02, 0xC0, 0xF5, 0, 0}},
        {"user memory count nibble",
         onView<UserMemoryRead>([](auto& f) { f.setNumber(0x12); }),
         {0x02, 0xC0, 0xA5, 0, 0},
         {0x02, 0xC0, 0xA2, 0, 0}},
        {"memory count beside the short APCI",
         onView<MemoryRead>([](auto& f) { f.setNumber(0x41); }),
         {0x02, 0x3F, 0, 0},
         {0x02, 0x01, 0, 0}},
        {"memory bit write count is a whole octet",
         onView<MemoryBitWrite>([](auto& f) { f.setNumber(0x41); }),
         {0x03, 0xD0, 0, 0, 0},
         {0x03, 0xD0, 0x41, 0, 0}},
    });

    // setDefaults writes the APCI and the default count only
    MemoryRead read;
    read.setAddress(0x1234);
    read.setNumber(5);
    read.setAPCI(3);
    read.setDefaults();
    EXPECT_EQ(read.getVector(), (Bytes{0x02, 0x01, 0x12, 0x34}));
    // For this frame setDefaults restores the APCI alone: the count of 7 set beforehand is still
    // there afterwards.
    MemoryBitWrite bit;
    bit.setNumber(7);
    bit.setAPCI(0);
    bit.setDefaults();
    EXPECT_EQ(bit.getVector(), (Bytes{0x03, 0xD0, 0x07, 0, 0}));
}

TEST(ApplicationFrameTest, TailsGrowAndNeverShrink)
{
    // Data starts at octet 2, so four octets make a frame of six. A shorter write replaces only as
    // many octets as it brings, and an empty one changes nothing, which leaves 2, 3 and 4 from the
    // first call.
    GroupValueWrite write;
    write.setData(Buffer(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(write.getSize(), 6u);
    write.setData(Buffer(Bytes{9}));
    write.setData(Buffer());
    EXPECT_EQ(write.getVector(), (Bytes{0x00, 0x80, 9, 2, 3, 4}));

    NetworkParameterRead read;
    read.setTestInfo(Buffer(Bytes{1, 2, 3}));
    read.setTestInfo(Buffer(Bytes{7}));
    EXPECT_EQ(read.getVector(), (Bytes{0x03, 0xDA, 0, 0, 0, 7, 2, 3}));
    // The getter reads up to the end of the frame, so after a shorter write it also returns the
    // older octets behind the new ones.
    EXPECT_EQ(read.getTestInfo().getVector(), (Bytes{7, 2, 3}));
}

TEST(ApplicationFrameTest, SizedFramesBelowTheMinimum)
{
    // The arguments are size and capacity. Two octets hold just the APCI; decoding does not throw
    // for the fields beyond them but stores a placeholder under each of their keys.
    const PropertyCollection network = decode(NetworkParameterRead(2, 8));
    EXPECT_EQ(network.getProperty("apci").extract<std::uint16_t>(), 0x3DA);
    EXPECT_EQ(network.getProperty("frame.size").extract<std::uint64_t>(), 2u);
    for (const char* key : {"object_type", "pid", "test_info"})
        EXPECT_EQ(network.getProperty(key).toString(), "---") << key;

    const RoutingTableResponse routing(3, 3);
    const PropertyCollection r = decode(routing);
    EXPECT_EQ(r.getProperty("number").extract<std::uint8_t>(), 0);
    EXPECT_EQ(r.getProperty("address").toString(), "---");
    EXPECT_EQ(r.getProperty("data").toString(), "---");
    // Reading the field directly throws, where decoding the same frame stored a placeholder.
    EXPECT_THROW(routing.getAddress(), OutOfBoundsException);

    EXPECT_THROW(RoutingTableResponse(1, 4), OutOfBoundsException); // the APCI does not fit
    EXPECT_THROW(UserMemoryResponse(2, 8), OutOfBoundsException);   // the default count lies in octet 2
    EXPECT_THROW(RoutingTableResponse(6, 5), OutOfBoundsException); // capacity below size
    EXPECT_EQ(UserMemoryResponse(3, 8).getVector(), (Bytes{0x02, 0xC1, 0x01}));

    // A tail written into such a frame grows it to exactly its offset plus the data.
    NetworkParameterRead shortRead(2, 8);
    shortRead.setTestInfo(Buffer(Bytes{9, 8}));
    EXPECT_EQ(shortRead.getVector(), (Bytes{0x03, 0xDA, 0, 0, 0, 9, 8}));
}
