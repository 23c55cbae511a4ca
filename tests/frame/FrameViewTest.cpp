/*
 * Exercises the frame view base with three small frame classes, each a static table of field
 * descriptors plus thin accessors. The accessors take a descriptor as template argument, and the
 * same table drives decoding into a property collection and building a frame back from one. The
 * first class covers bit fields across octets and a fixed block, the second a run in front of a
 * trailer and a masked block, the third fields whose place depends on a length octet. The tests
 * compare raw octets as well as values read back, so a wrong offset or mask shows directly.
 */
#include "frame/FrameCodec.h"
#include "frame/FrameException.h"
#include "frame/FrameView.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

/// A frame of another family: no APCI, a fixed block and a field that spans three octets.
class SampleRecord final : public FrameView<SampleRecord>
{
public:
    // The numbers are octet, highest bit and width: version takes bits 7 to 5 of octet 0.
    static constexpr FieldDescriptor Version = bits("version", 0, 7, 3);
    // Thirteen bits from bit 4 of octet 0: the low five bits there and the whole of octet 1.
    static constexpr FieldDescriptor Length = bits("length", 0, 4, 13);
    static constexpr FieldDescriptor Serial = block("serial", 2, 3);
    // Twenty bits from bit 5 of octet 5: six there, eight in octet 6 and the top six of octet 7.
    static constexpr FieldDescriptor Wide = bits("wide", 5, 5, 20);
    static constexpr FieldDescriptor Fields[] = {Version, Length, Serial, Wide};
    // Version 1 in the top three bits makes the first octet of a new record 0x20.
    static constexpr FieldDefault Defaults[] = {{Version, 1}};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SampleRecord", "sample", ApciForm::None, 0, 8, Fields, Defaults);

    using FrameView::FrameView;

    std::uint8_t getVersion() const { return readField<Version>(); }
    std::uint16_t getLength() const { return readField<Length>(); }
    void setLength(std::uint16_t length) { writeField<Length>(length); }
    std::uint32_t getWide() const { return readField<Wide>(); }
    void setWide(std::uint32_t value) { writeField<Wide>(value); }
    Buffer getSerial() const { return readBytes<Serial>(); }
    void setSerial(const Buffer& serial) { writeBytes<Serial>(serial); }
};

} // namespace

TEST(FrameViewTest, FieldsAcrossOctetsAndBlocks)
{
    SampleRecord record;
    EXPECT_EQ(record.getVector(), (Bytes{0x20, 0, 0, 0, 0, 0, 0, 0}));
    record.setLength(0x1FFF);
    EXPECT_EQ(record.getVersion(), 1);
    EXPECT_EQ(record.getVector(0, 2), (Bytes{0x3F, 0xFF}));
    // The value is cut to 20 bits. The two low bits of octet 7 belong to no field and stay 0,
    // hence 0xFC.
    record.setWide(0xFFFFFFFF);
    EXPECT_EQ(record.getVector(5, 3), (Bytes{0x3F, 0xFF, 0xFC}));
    EXPECT_EQ(record.getWide(), 0xFFFFFu);

    // A source shorter than the block is refused; of a longer one only the first three octets are
    // taken.
    EXPECT_THROW(record.setSerial(Buffer(Bytes{1, 2})), BufferTooSmallException);
    record.setSerial(Buffer(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(record.getSize(), 8u); // a block never grows the frame
    EXPECT_EQ(record.getSerial().getVector(), (Bytes{1, 2, 3}));
    // A fourth serial octet written by mistake would have landed here, on the first octet of the
    // wide field.
    EXPECT_EQ(record.get(5), 0x3F);
}

TEST(FrameViewTest, DecodedFormWithoutApci)
{
    const SampleRecord record;
    PropertyCollection c;
    record.toPropertyCollection(c);
    EXPECT_FALSE(c.hasPropertyKey("apci"));
    EXPECT_EQ(c.getProperty("frame.protocol").toString(), "sample");
    EXPECT_EQ(c.getProperty("serial").extract<Bytes>(), (Bytes{0, 0, 0}));
    EXPECT_EQ(c.getProperty("wide").extract<std::uint32_t>(), 0u);

    c.setProperty("serial", Bytes{7, 8, 9});
    c.setProperty("length", 5);
    const SampleRecord rebuilt(c);
    EXPECT_EQ(rebuilt.getVector(), (Bytes{0x20, 0x05, 7, 8, 9, 0, 0, 0}));

    PropertyCollection s;
    // The static form fills a collection without a frame and does not mask to the field's width: 9
    // stays 9 although version has three bits. 70000 arrives as its low 16 bits, 4464.
    SampleRecord::toPropertyCollection(s, 9, 70000, Buffer(Bytes{1}), 3);
    EXPECT_EQ(s.getProperty("version").extract<std::uint8_t>(), 9);
    EXPECT_EQ(s.getProperty("length").extract<std::uint16_t>(), static_cast<std::uint16_t>(70000));
}

namespace {

/// A frame with a run before a 16-octet trailer and a secret block in its head, as a wrapper
/// with an authentication tag carries them.
class SampleWrapper final : public FrameView<SampleWrapper>
{
public:
    static constexpr FieldDescriptor Session = u8("session", 0);
    static constexpr FieldDescriptor Token = secretBlock("token", 1, 3);
    // The run starts at octet 4 and leaves the last 16 octets to the tag, so its length follows
    // from the frame size.
    static constexpr FieldDescriptor Body = run("body", 4, 16);
    static constexpr FieldDescriptor Tag = trailer("tag", 4, 16);
    static constexpr FieldDescriptor Fields[] = {Session, Token, Body, Tag};
    static constexpr FrameDescriptor Descriptor = frameDescriptor("SampleWrapper", "sample", ApciForm::None, 0, 20, Fields);

    using FrameView::FrameView;

    Buffer getBody() const { return readBytes<Body>(); }
    void setBody(const Buffer& body) { writeBytes<Body>(body); }
    Buffer getTag() const { return readBytes<Tag>(); }
    void setTag(const Buffer& tag) { writeBytes<Tag>(tag); }
};

} // namespace

TEST(FrameViewTest, RunBeforeAWideTrailer)
{
    const Bytes tag(16, 0x7A);
    SampleWrapper wrapper;
    // The tag is set while the body is still empty. Setting the body afterwards must move it
    // along: 4 + 3 + 16 = 23 octets.
    wrapper.setTag(Buffer(tag));
    wrapper.setBody(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(wrapper.getSize(), 23u);
    EXPECT_EQ(wrapper.getBody().getVector(), (Bytes{1, 2, 3}));
    EXPECT_EQ(wrapper.getTag().getVector(), tag);
    // A shorter body also shrinks the frame, to 21 octets, with the tag directly behind the one
    // body octet.
    wrapper.setBody(Buffer(Bytes{4}));
    EXPECT_EQ(wrapper.getVector(4), (Bytes{4, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A,
                                           0x7A, 0x7A, 0x7A, 0x7A}));
    EXPECT_THROW(wrapper.setTag(Buffer(Bytes(15, 1))), BufferTooSmallException);

    // The token gets a nonzero octet so that the 0 read from frame.data below can only come from
    // masking.
    wrapper.set(1, 0x11);
    PropertyCollection c;
    wrapper.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("token").toString(), "********");
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>().at(1), 0);
    EXPECT_EQ(c.getProperty("body").extract<Bytes>(), (Bytes{4}));
    EXPECT_EQ(c.getProperty("tag").extract<Bytes>(), tag);
    EXPECT_ANY_THROW(SampleWrapper{c}); // the masked token does not come back
}

namespace {

/// A frame whose fields stand behind a variable part of as many octets as octet 1 says.
class SampleEnvelope final : public FrameView<SampleEnvelope>
{
public:
    static constexpr FieldDescriptor Start = u8("start", 0);
    static constexpr FieldDescriptor Length = u8("length", 1);
    // Octet 2 is the place for length 0; the value of octet 1 is added to it.
    static constexpr FieldDescriptor Check = behindLength(u16("check", 2), 1);
    static constexpr FieldDescriptor Rest = behindLength(tail("rest", 4), 1);
    static constexpr FieldDescriptor Fields[] = {Start, Length, Check, Rest};
    static constexpr FrameDescriptor Descriptor =
        frameDescriptor("SampleEnvelope", "sample", ApciForm::None, 0, 4, Fields);

    using FrameView::FrameView;

    std::uint16_t getCheck() const { return readField<Check>(); }
    void setCheck(std::uint16_t check) { writeField<Check>(check); }
    Buffer getRest() const { return readBytes<Rest>(); }
    void setRest(const Buffer& rest) { writeBytes<Rest>(rest); }
};

} // namespace

TEST(FrameViewTest, FieldsBehindALengthOctetMoveWithIt)
{
    Bytes octets{0x68, 0x00, 0x12, 0x34, 0xAA};
    SampleEnvelope frame(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(frame.getCheck(), 0x1234);
    EXPECT_EQ(FrameCodec::offsetOf(frame, SampleEnvelope::Rest), 4u);

    // Assigning may move the vector's storage, so the first view is not used again. Length 2 puts
    // check at octet 4 and rest at octet 6.
    octets = {0x68, 0x02, 0x01, 0x02, 0x12, 0x34, 0xAA, 0xBB};
    SampleEnvelope moved(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(moved.getCheck(), 0x1234);
    EXPECT_EQ(moved.getRest().getVector(), (Bytes{0xAA, 0xBB}));
    moved.setCheck(0xBEEF);
    EXPECT_EQ(octets[4], 0xBE);
    EXPECT_EQ(octets[5], 0xEF);

    PropertyCollection c;
    moved.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("check").extract<std::uint16_t>(), 0xBEEF);
    EXPECT_EQ(c.getProperty("rest").extract<Bytes>(), (Bytes{0xAA, 0xBB}));

    // a length that points past the end leaves those fields unreadable, nothing else
    octets = {0x68, 0x09, 0x01, 0x02};
    // Length 9 would put check at octet 11 of a four-octet frame. The accessor throws, while
    // decoding writes a placeholder text and goes on.
    const SampleEnvelope past(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_THROW(past.getCheck(), OutOfBoundsException);
    PropertyCollection p;
    past.toPropertyCollection(p);
    EXPECT_EQ(p.getProperty("check").toString(), "---");
    EXPECT_EQ(p.getProperty("rest").toString(), "---");
    EXPECT_EQ(p.getProperty("length").extract<std::uint8_t>(), 9);

    // built from a collection, the fields land behind the length the collection gives
    c.setProperty("length", 0);
    c.setProperty("rest", Bytes{0x16});
    const SampleEnvelope rebuilt(c);
    EXPECT_EQ(rebuilt.getVector(), (Bytes{0x68, 0x00, 0xBE, 0xEF, 0x16}));
}
