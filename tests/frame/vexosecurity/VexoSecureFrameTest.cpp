/*
 * Checks the layout, resizing and collection forms of VexoSecureWrapper and, more briefly, of
 * VexoSecureFailure. A wrapper is one service octet, a six-octet counter, data of varying length
 * and a four-octet code at the end. No field stores the data length; it follows from the frame
 * size, so setting the data resizes the frame and moves the code. The tests cover frames that own
 * their octets and views of foreign memory, and check that a client key in the data is hidden in
 * collections but kept in the frame.
 */
#include "frame/FrameException.h"
#include "frame/vexosecurity/VexoSecureFailure.h"
#include "frame/vexosecurity/VexoSecureWrapper.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::vexosecurity;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::test::row;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::utility::PropertyCollection;

namespace {

const Bytes Counter = hex("00 00 00 00 00 2A");
const Bytes Mac = hex("DE AD BE EF");

// Builds the expected octets independently of the class under test: 1 + 6 + n + 4, so 11 + n in
// all.
Bytes wrapper(const Bytes& data, const Bytes& mac = Mac)
{
    Bytes octets = {0xC0};
    octets.insert(octets.end(), Counter.begin(), Counter.end());
    octets.insert(octets.end(), data.begin(), data.end());
    octets.insert(octets.end(), mac.begin(), mac.end());
    return octets;
}

} // namespace

TEST(VexoSecureFrameTest, Conformance)
{
    // The sample has 17 octets, which leaves 17 - 11 = 6 for the data, at offsets 7 to 12, with
    // the code at 13 to 16.
    auto wrapperRow = row<VexoSecureWrapper>(hex("C0 00 00 00 00 00 00 00 00 00 00"), 11,
                                             {"main_service", "sequence_counter", "encapsulated_data",
                                              "message_authentication_code"})
                          .decodes(wrapper(hex("F0 01 00 00 00 01")),
                                   {{"main_service", v8(0xC0)},
                                    {"sequence_counter", vbytes(Counter)},
                                    {"encapsulated_data", vbytes(hex("F0 01 00 00 00 01"))},
                                    {"message_authentication_code", vbytes(Mac)}});
    auto failureRow = row<VexoSecureFailure>(hex("C1 CE"), 2, {"main_service", "failure_code"})
                          .decodes(hex("C1 05"), {{"main_service", v8(0xC1)}, {"failure_code", v8(5)}});
    for (const auto& r : {wrapperRow, failureRow})
        tarvo::test::checkFrameRow(r);

    // Ten octets are one short of the fixed fields, so a view of them is refused. The shorter
    // wrappers in the tests below are made from sizes, not from existing octets.
    Bytes ten = hex("C0 00 00 00 00 00 00 00 00 00");
    EXPECT_THROW(VexoSecureWrapper(ten.data(), ten.size(), Buffer::Reference), BufferTooSmallException);
    EXPECT_THROW(VexoSecureWrapper(0, 4), OutOfBoundsException);
}

TEST(VexoSecureFrameTest, TheDataResizesTheWrapperAndTheCodeStaysLast)
{
    struct Step
    {
        Bytes data;
        std::size_t size;
    };
    // The sizes are 11 plus the data length. The order matters, since one frame goes through all
    // steps: it shrinks, empties, stays empty and then grows past its first size.
    const Step steps[] = {
        {hex("01 02 03 04 05"), 16},
        {hex("0A 0B"), 13},
        {{}, 11},
        {{}, 11},
        {hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14"), 31},
    };
    VexoSecureWrapper frame;
    frame.setSequenceCounter(Counter);
    // The code is set once, before the loop, so each later match shows that the resize carried it
    // to the new end.
    frame.setMessageAuthenticationCode(Mac);
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.size);
        frame.setEncapsulatedData(Buffer(step.data));
        EXPECT_EQ(frame.getSize(), step.size);
        EXPECT_EQ(frame.getVector(), wrapper(step.data));
        EXPECT_EQ(frame.getEncapsulatedData().getVector(), step.data);
        EXPECT_EQ(frame.getMessageAuthenticationCode(), Mac);
    }

    VexoSecureWrapper grown;
    grown.setEncapsulatedData(Buffer(hex("01 02 03 04 05")));
    // Growing without a code leaves zeros in its place, at offset 7 + 5 = 12.
    EXPECT_EQ(grown.getVector(12, 4), hex("00 00 00 00"));
    // Surplus octets are ignored, so A5 is dropped and the data in front stays untouched. Three
    // octets are too few and throw, while an empty vector leaves the code as it was.
    grown.setMessageAuthenticationCode(hex("A1 A2 A3 A4 A5"));
    EXPECT_EQ(grown.getVector(7, 5), hex("01 02 03 04 05"));
    EXPECT_EQ(grown.getVector(12, 4), hex("A1 A2 A3 A4"));
    EXPECT_THROW(grown.setMessageAuthenticationCode(hex("01 02 03")), BufferTooSmallException);
    grown.setMessageAuthenticationCode({});
    EXPECT_EQ(grown.getMessageAuthenticationCode(), hex("A1 A2 A3 A4"));

    // the data may be a view of the wrapper itself
    grown.setEncapsulatedData(grown.getEncapsulatedData().getBuffer(1, 2));
    // The source, 02 03, lies at offsets 8 and 9 of the wrapper being resized. The new data ends
    // at offset 8 and the code moves from 12 to 9, so moving the code before the data is taken
    // would overwrite the 03.
    EXPECT_EQ(grown.getVector(), hex("C0 00 00 00 00 00 00 02 03 A1 A2 A3 A4"));
}

TEST(VexoSecureFrameTest, AWrapperUnderElevenOctets)
{
    VexoSecureWrapper shortFrame(3, 3);
    EXPECT_EQ(shortFrame.getVector(), hex("C0 00 00"));
    // The getters throw for a field that does not fit, but toPropertyCollection does not: it
    // writes "---" for it, so a short frame can still be shown.
    EXPECT_THROW(shortFrame.getEncapsulatedData(), OutOfBoundsException);
    EXPECT_THROW(shortFrame.getMessageAuthenticationCode(), OutOfBoundsException);
    PropertyCollection c;
    shortFrame.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("main_service").extract<std::uint8_t>(), 0xC0);
    EXPECT_EQ(c.getProperty("sequence_counter").toString(), "---");
    EXPECT_EQ(c.getProperty("message_authentication_code").toString(), "---");

    // no data yet: the result is 11 + n octets that end with the code's place
    shortFrame.setEncapsulatedData(Buffer(hex("01 02 03 04 05")));
    // The frame grows from 3 to 11 + 5 = 16 octets, with the rest of the counter and the code
    // filled with zeros.
    EXPECT_EQ(shortFrame.getVector(), hex("C0 00 00 00 00 00 00 01 02 03 04 05 00 00 00 00"));
    EXPECT_EQ(shortFrame.getEncapsulatedData().getVector(), hex("01 02 03 04 05"));

    // the code's place in a short wrapper is right behind the counter
    VexoSecureWrapper nine(9, 9);
    // The counter ends at offset 7, so the code goes there and the frame grows from 9 to 11
    // octets. The two octets behind the counter are not kept as data.
    nine.setMessageAuthenticationCode(Mac);
    EXPECT_EQ(nine.getVector(), hex("C0 00 00 00 00 00 00 DE AD BE EF"));
    VexoSecureWrapper five(5, 5);
    // Five octets end inside the counter, so the code has no place yet. The call throws and leaves
    // the size unchanged.
    EXPECT_THROW(five.setMessageAuthenticationCode(Mac), OutOfBoundsException);
    EXPECT_EQ(five.getSize(), 5u);
}

TEST(VexoSecureFrameTest, AReferencedWrapperGrowsIntoItsOwnCopy)
{
    Bytes octets = wrapper({});
    const Bytes original = octets;
    VexoSecureWrapper frame(octets.data(), octets.size(), Buffer::Reference);
    // A view cannot grow inside the caller's 11 octets. The frame takes its own memory for the 17
    // it needs, becomes the owner and leaves the caller's octets unchanged.
    frame.setEncapsulatedData(Buffer(hex("F0 01 00 00 00 01")));
    EXPECT_TRUE(frame.isOwner());
    EXPECT_EQ(frame.getVector(), wrapper(hex("F0 01 00 00 00 01")));
    EXPECT_EQ(octets, original);

    // setters of fixed fields write through a view
    Bytes viewed = wrapper(hex("01 02"));
    VexoSecureWrapper view(viewed.data(), viewed.size(), Buffer::Reference);
    // The size stays the same here, so the first six of the eight octets land in the caller's
    // memory and the frame remains a view.
    view.setSequenceCounter(hex("11 22 33 44 55 66 77 88"));
    EXPECT_EQ(Bytes(viewed.begin() + 1, viewed.begin() + 7), hex("11 22 33 44 55 66"));
    EXPECT_THROW(view.setSequenceCounter(hex("01 02 03")), BufferTooSmallException);
    view.setSequenceCounter({});
    EXPECT_EQ(view.getSequenceCounter(), hex("11 22 33 44 55 66"));
}

TEST(VexoSecureFrameTest, CollectionForms)
{
    PropertyCollection c;
    VexoSecureWrapper::toPropertyCollection(c, 0xC0, Counter, Buffer(hex("01 02 03 04 05")), Mac);
    // The static form writes the fields only; the frame.* entries come from a frame object, as the
    // size and protocol of back show.
    EXPECT_FALSE(c.hasPropertyKey("frame.name"));
    const VexoSecureWrapper built(c);
    EXPECT_EQ(built.getVector(), wrapper(hex("01 02 03 04 05")));
    PropertyCollection back;
    built.toPropertyCollection(back);
    for (const char* key : {"sequence_counter", "encapsulated_data", "message_authentication_code"})
        EXPECT_EQ(decodedBytes(back, key), decodedBytes(c, key)) << key;
    EXPECT_EQ(back.getProperty("frame.size").extract<std::uint64_t>(), 16u);
    EXPECT_EQ(back.getProperty("frame.protocol").toString(), "vexosecurity");

    // the static form takes the vectors as they are; an empty counter or code changes nothing
    PropertyCollection odd;
    VexoSecureWrapper::toPropertyCollection(odd, 0xC0, Bytes{}, Buffer(hex("07")), Bytes{});
    EXPECT_EQ(decodedBytes(odd, "sequence_counter"), Bytes{});
    EXPECT_EQ(VexoSecureWrapper(odd).getVector(), hex("C0 00 00 00 00 00 00 07 00 00 00 00"));

    PropertyCollection failing = c;
    // A string cannot be extracted as octets. The counter is applied before the data fails and is
    // not rolled back, so a caught exception leaves a partly filled frame.
    failing.setProperty("encapsulated_data", std::string("---"));
    VexoSecureWrapper partly;
    EXPECT_THROW(partly.fromPropertyCollection(failing), Poco::BadCastException);
    EXPECT_EQ(partly.getSequenceCounter(), Counter);
    failing.removeProperty("main_service");
    // The bad data is still in the collection, so getting NotFoundException shows that
    // main_service is read first.
    EXPECT_THROW(VexoSecureWrapper{failing}, Poco::NotFoundException);

    PropertyCollection f;
    VexoSecureFailure::toPropertyCollection(f, 0xC1, 0x05);
    EXPECT_EQ(VexoSecureFailure(f).getVector(), hex("C1 05"));
    // 300 does not fit into 8 bits and is refused, not cut down to 44.
    f.setProperty("failure_code", 300);
    EXPECT_THROW(VexoSecureFailure{f}, Poco::RangeException);
}

TEST(VexoSecureFrameTest, TheClientKeyInsideTheWrapper)
{
    // The data holds a six-octet head and three items. The key AA BB CC DD of item 00 36 lies at
    // offset 13 of the data, which is offset 20 of the wrapper. Both encapsulated_data and
    // frame.data must hide it, and the items around it must stay readable.
    const Bytes inner = hex("F0 02 00 35 00 03 00 35 01 07 00 36 04 AA BB CC DD 00 37 02 11 22");
    const Bytes hidden = hex("F0 02 00 35 00 03 00 35 01 07 00 36 04 00 00 00 00 00 37 02 11 22");
    Bytes octets = wrapper(inner);
    const VexoSecureWrapper frame(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection c;
    frame.toPropertyCollection(c);
    EXPECT_EQ(decodedBytes(c, "encapsulated_data"), hidden);
    EXPECT_EQ(decodedBytes(c, "frame.data"), wrapper(hidden));
    EXPECT_EQ(decodedBytes(c, "message_authentication_code"), Mac);
    // Only the collection gets the masked copy; the frame, a view of octets, still returns the
    // real data.
    EXPECT_EQ(frame.getEncapsulatedData().getVector(), inner);

    PropertyCollection statics;
    VexoSecureWrapper::toPropertyCollection(statics, 0xC0, Counter, Buffer(inner), Mac);
    EXPECT_EQ(decodedBytes(statics, "encapsulated_data"), hidden);

    // other contents stay as they are
    const Bytes request = hex("F0 01 00 36 00 01");
    // This request names id 00 36 but carries no value, so the id alone must not cause any
    // masking.
    Bytes plain = wrapper(request);
    const VexoSecureWrapper plainFrame(plain.data(), plain.size(), Buffer::Reference);
    PropertyCollection p;
    plainFrame.toPropertyCollection(p);
    EXPECT_EQ(decodedBytes(p, "encapsulated_data"), request);
}
