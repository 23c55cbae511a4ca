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
    static constexpr FieldSpec Version = bits("version", 0, 7, 3);
    static constexpr FieldSpec Length = bits("length", 0, 4, 13);
    static constexpr FieldSpec Serial = block("serial", 2, 3);
    static constexpr FieldSpec Wide = bits("wide", 5, 5, 20);
    static constexpr FieldSpec Fields[] = {Version, Length, Serial, Wide};
    static constexpr FieldDefault Defaults[] = {{Version, 1}};
    static constexpr FrameSpec Spec = frameSpec("SampleRecord", "sample", ApciForm::None, 0, 8, Fields, Defaults);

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
