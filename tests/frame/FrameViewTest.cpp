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
    static constexpr FieldDescriptor Version = bits("version", 0, 7, 3);
    static constexpr FieldDescriptor Length = bits("length", 0, 4, 13);
    static constexpr FieldDescriptor Serial = block("serial", 2, 3);
    static constexpr FieldDescriptor Wide = bits("wide", 5, 5, 20);
    static constexpr FieldDescriptor Fields[] = {Version, Length, Serial, Wide};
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
    record.setWide(0xFFFFFFFF);
    EXPECT_EQ(record.getVector(5, 3), (Bytes{0x3F, 0xFF, 0xFC}));
    EXPECT_EQ(record.getWide(), 0xFFFFFu);

    EXPECT_THROW(record.setSerial(Buffer(Bytes{1, 2})), BufferTooSmallException);
    record.setSerial(Buffer(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(record.getSize(), 8u); // a block never grows the frame
    EXPECT_EQ(record.getSerial().getVector(), (Bytes{1, 2, 3}));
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
    wrapper.setTag(Buffer(tag));
    wrapper.setBody(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(wrapper.getSize(), 23u);
    EXPECT_EQ(wrapper.getBody().getVector(), (Bytes{1, 2, 3}));
    EXPECT_EQ(wrapper.getTag().getVector(), tag);
    wrapper.setBody(Buffer(Bytes{4}));
    EXPECT_EQ(wrapper.getVector(4), (Bytes{4, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A, 0x7A,
                                           0x7A, 0x7A, 0x7A, 0x7A}));
    EXPECT_THROW(wrapper.setTag(Buffer(Bytes(15, 1))), BufferTooSmallException);

    wrapper.set(1, 0x11);
    PropertyCollection c;
    wrapper.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("token").toString(), "********");
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>().at(1), 0);
    EXPECT_EQ(c.getProperty("body").extract<Bytes>(), (Bytes{4}));
    EXPECT_EQ(c.getProperty("tag").extract<Bytes>(), tag);
    EXPECT_ANY_THROW(SampleWrapper{c}); // the masked token does not come back
}
