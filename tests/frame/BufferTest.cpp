/*
 * Checks the byte buffer under the protocol frames: who owns the bytes, what each access may
 * touch, and how size and capacity change. A Buffer either owns its store or views memory of the
 * caller or of another Buffer. Writes within a view reach that memory, while growing or assigning
 * gives the view a store of its own. Failing calls are followed by a comparison with the earlier
 * bytes, because a rejected call must leave the content as it was. The last tests cover resizing a
 * field inside a frame.
 */
#include "frame/AbstractProtocolFrame.h"
#include "frame/Buffer.h"
#include "frame/FrameException.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <limits>

using tarvo::frame::AbstractProtocolFrame;
using tarvo::frame::Buffer;
using tarvo::frame::BufferTooSmallException;
using tarvo::frame::OutOfBoundsException;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The largest size, used as an offset or length so that a plain sum wraps: 1 + Huge is 0 and 2 +
// Huge is 1.
constexpr std::size_t Huge = std::numeric_limits<std::size_t>::max();

} // namespace

TEST(FrameExceptionTest, CodesAndTexts)
{
    try
    {
        Buffer().get(0);
        FAIL();
    }
    catch (const OutOfBoundsException& e)
    {
        EXPECT_EQ(e.code(), 0x7001);
        EXPECT_EQ(e.displayText(), "Index is out of bounds");
    }
    const BufferTooSmallException small(0x7002);
    EXPECT_EQ(small.displayText(), "Buffer size mismatch");
    EXPECT_STREQ(tarvo::frame::FrameException(0x7000).name(), "tarvoFrame exception");
}

TEST(BufferTest, Construction)
{
    EXPECT_TRUE(Buffer().isEmpty());
    EXPECT_TRUE(Buffer(0).isEmpty());
    EXPECT_TRUE(Buffer(Bytes{}).isEmpty());
    // A size above the capacity is refused.
    EXPECT_THROW(Buffer(3, 2), OutOfBoundsException);
    const Buffer b(4, 16);
    EXPECT_EQ(b.getSize(), 4u);
    EXPECT_EQ(b.getCapacity(), 16u);
    EXPECT_TRUE(b.isOwner());
    // The vector covers the 4 bytes of the size, all zero, and not the 16 of the capacity.
    EXPECT_EQ(b.getVector(), Bytes(4, 0));
}

TEST(BufferTest, ReferenceWritesThroughCopyDoesNot)
{
    Bytes caller{1, 2, 3};
    Buffer view(caller.data(), caller.size(), Buffer::Reference);
    Buffer viewByBool(caller.data(), caller.size(), false);
    Buffer copy(caller.data(), caller.size(), Buffer::Copy);
    Buffer copyByBool(caller.data(), caller.size(), true);
    EXPECT_FALSE(view.isOwner());
    EXPECT_FALSE(viewByBool.isOwner());
    view.set(0, 9);
    viewByBool.set(1, 8);
    copy.set(2, 7);
    copyByBool.set(2, 6);
    // The two views changed bytes 0 and 1. Byte 2 is still 3 although both copies wrote to their
    // own byte 2.
    EXPECT_EQ(caller, (Bytes{9, 8, 3}));
    EXPECT_EQ(copy.getVector(), (Bytes{1, 2, 7}));
}

TEST(BufferTest, ViewThatGrowsOwnsACopyAndLeavesCallerBytesAlone)
{
    Bytes caller{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Bytes before = caller;
    Buffer view(caller.data(), caller.size(), Buffer::Reference);
    // Offset 8 plus 4 bytes needs 12, two more than the caller has. The view moves to its own
    // store before writing, so even bytes 8 and 9, which would have fitted, stay unchanged in the
    // caller's memory.
    view.setVector(8, 4, Bytes{0xA, 0xB, 0xC, 0xD});
    EXPECT_EQ(caller, before);
    EXPECT_TRUE(view.isOwner());
    EXPECT_EQ(view.getVector(), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 0xA, 0xB, 0xC, 0xD}));
    // setString and setCapacity take the same road
    Bytes other{1, 2};
    Buffer text(other.data(), other.size(), Buffer::Reference);
    // 1 + 3 is 4, beyond the two viewed bytes. The field of three takes X and Y and is filled up
    // with a zero.
    text.setString(1, 3, "XY");
    EXPECT_EQ(other, (Bytes{1, 2}));
    EXPECT_EQ(text.getVector(), (Bytes{1, 'X', 'Y', 0}));
}

TEST(BufferTest, CheckedAccessIsOverflowSafe)
{
    Buffer b(Bytes{1, 2, 3});
    // The offset just past the last byte is allowed as long as no byte is asked for.
    EXPECT_NO_THROW(b.getPointerAt(3, 0));
    EXPECT_THROW(b.get(3), OutOfBoundsException);
    // An offset past the end leaves 0 bytes; 3 - 8 must not wrap to a huge size.
    EXPECT_EQ(b.getSizeAt(8), 0u);
    // offset + len would wrap round to a small number
    EXPECT_THROW(b.getPointerAt(1, Huge), OutOfBoundsException);
    EXPECT_THROW(b.getBuffer(2, Huge), OutOfBoundsException);
    EXPECT_THROW(b.getVector(Huge, 2), OutOfBoundsException);
    EXPECT_THROW(b.getString(1, Huge), OutOfBoundsException);
    // The length is compared with the source first, and one byte is fewer than Huge, so this is a
    // short source and not a bad offset.
    EXPECT_THROW(b.setBuffer(3, Huge, Buffer(Bytes{1})), BufferTooSmallException);
    EXPECT_EQ(b.getVector(), (Bytes{1, 2, 3}));
}

TEST(BufferTest, CopyChecksItsLength)
{
    Buffer b(Bytes{1, 2, 3});
    const Bytes source{7, 8, 9, 10};
    // Four bytes do not fit a size of three. The call is refused as a whole, not cut short.
    EXPECT_THROW(b.copy(source.data(), 4), OutOfBoundsException);
    EXPECT_EQ(b.getVector(), (Bytes{1, 2, 3}));
    b.copy(source.data(), 2);
    EXPECT_EQ(b.getVector(), (Bytes{7, 8, 3}));
}

TEST(BufferTest, SetBufferErrorOrderLeavesBufferUnchanged)
{
    Buffer b(Bytes(10, 1));
    const Buffer three(Bytes{5, 6, 7});
    // The short source is reported before the bad offset.
    EXPECT_THROW(b.setBuffer(11, 4, three), BufferTooSmallException);
    // One byte would be there to copy, but offset 11 lies past the size of 10. Offset 10 is
    // accepted below, because it appends.
    EXPECT_THROW(b.setBuffer(11, 1, three), OutOfBoundsException);
    EXPECT_EQ(b.getVector(), Bytes(10, 1));
    EXPECT_EQ(b.getCapacity(), 10u);

    // Only the first 2 of the 3 source bytes are written, so byte 1 becomes 6 and the size stays
    // at 10.
    b.setBuffer(0, 2, three);
    EXPECT_EQ(b.getSize(), 10u);
    EXPECT_EQ(b.get(1), 6);
    // Appending three bytes at the end grows size and capacity to exactly 10 + 3 = 13.
    b.setBuffer(10, 3, three);
    EXPECT_EQ(b.getSize(), 13u);
    EXPECT_EQ(b.getCapacity(), 13u);
    EXPECT_EQ(b.get(12), 7);

    // An empty source is accepted for any length here and writes nothing, whereas three bytes for
    // a length of five are an error.
    EXPECT_NO_THROW(b.setVector(0, 5, Bytes{}));
    EXPECT_THROW(b.setVector(0, 5, Bytes{1, 2, 3}), BufferTooSmallException);
}

TEST(BufferTest, SetBufferFromAViewOfItselfThatGrows)
{
    Buffer b(Bytes{1, 2, 3, 4});
    const Buffer self = b.getBuffer(0);
    // Writing 4 bytes at offset 2 needs 6, so the store grows while the source still views the old
    // one. The source bytes must be read before that store goes and before they are overwritten.
    b.setBuffer(2, self);
    EXPECT_EQ(b.getVector(), (Bytes{1, 2, 1, 2, 3, 4}));
}

TEST(BufferTest, Strings)
{
    Buffer b(4);
    b.setString(0, 4, "AB");
    EXPECT_EQ(b.getVector(), (Bytes{'A', 'B', 0, 0}));
    // Text longer than its field is cut: only A and B are written, and bytes 2 and 3 keep their
    // zeros.
    b.setString(0, 2, "ABCD");
    EXPECT_EQ(b.getVector(), (Bytes{'A', 'B', 0, 0}));
    b.set(3, 'C');
    // The bytes are now A, B, 0, C; reading stops at the first zero, so C is not part of the text.
    EXPECT_EQ(b.getString(0, 4), "AB");
}

TEST(BufferTest, SubBuffersViewTheParent)
{
    Buffer parent(Bytes{1, 2, 3, 4, 5});
    Buffer sub = parent.getBuffer(1, 3);
    EXPECT_FALSE(sub.isOwner());
    // Offsets add up: 1 in the parent and 1 in the sub-buffer make index 0 here the parent's byte
    // 2.
    Buffer subsub = sub.getBuffer(1);
    subsub.set(0, 0x33);
    EXPECT_EQ(parent.get(2), 0x33);
    EXPECT_EQ(subsub.getSize(), 2u);
    // An offset equal to the size gives an empty view; one further throws.
    EXPECT_EQ(parent.getBuffer(5).getSize(), 0u);
    EXPECT_THROW(parent.getBuffer(6), OutOfBoundsException);
    EXPECT_EQ(parent.getVector(3), (Bytes{4, 5}));
    EXPECT_EQ(parent.getVector(1, 2), (Bytes{2, 0x33}));
}

TEST(BufferTest, CopyAssignAndCompare)
{
    Buffer owner(8, 16);
    owner.set(0, 1);
    owner.set(6, 5);
    // Shrinking hides the 5 at index 6 but keeps the capacity, which sets up the check that a copy
    // does not bring it back.
    owner.setSize(4);
    Buffer deep(owner);
    EXPECT_EQ(deep.getSize(), 4u);
    deep.setSize(8);
    EXPECT_EQ(deep.get(6), 0); // bytes past the size are not carried over
    deep.set(0, 2);
    EXPECT_EQ(owner.get(0), 1);
    EXPECT_EQ(deep.getCapacity(), 16u);

    Bytes caller{1, 2};
    Buffer view(caller.data(), caller.size(), Buffer::Reference);
    // Copying a view gives another view of the same memory, unlike copying an owner.
    Buffer second(view);
    second.set(1, 9);
    EXPECT_EQ(caller[1], 9);

    Buffer ten(Bytes(10, 7));
    // The size follows the source: ten bytes become four, and nothing of the old content remains
    // visible.
    ten = Buffer(Bytes{1, 2, 3, 4});
    EXPECT_EQ(ten.getVector(), (Bytes{1, 2, 3, 4}));
    // Equality goes by content; an owner and a view with the same bytes are equal.
    EXPECT_TRUE(Buffer(Bytes{1, 9}) == view);
    EXPECT_TRUE(Buffer(Bytes{1, 8}) != view);

    // assigning a byte vector never writes the viewed memory
    view.assign(Bytes{5, 5, 5});
    EXPECT_EQ(caller, (Bytes{1, 9}));
    EXPECT_TRUE(view.isOwner());

    // nor does assigning an owner that fits the viewed memory: the view takes a store of its own
    Bytes wide{1, 2, 3, 4};
    Buffer wideView(wide.data(), wide.size(), Buffer::Reference);
    wideView = Buffer(Bytes{8, 8});
    EXPECT_EQ(wide, (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(wideView.isOwner());
    EXPECT_EQ(wideView.getVector(), (Bytes{8, 8}));
}

TEST(BufferTest, SizeCapacityAndMove)
{
    Buffer b(Bytes{1, 2, 3});
    EXPECT_THROW(b.setCapacity(2), OutOfBoundsException);
    // The size may grow only within the capacity, so setCapacity has to come first.
    EXPECT_THROW(b.setSize(4), OutOfBoundsException);
    EXPECT_EQ(b.getSize(), 3u);
    b.setCapacity(8);
    b.setSize(5);
    EXPECT_EQ(b.getVector(), (Bytes{1, 2, 3, 0, 0}));
    // Hands the bytes out and leaves the buffer empty and without a store of its own.
    EXPECT_EQ(b.getVectorMove(), (Bytes{1, 2, 3, 0, 0}));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_FALSE(b.isOwner());
}

TEST(BufferTest, DecodedForm)
{
    tarvo::utility::PropertyCollection c;
    Buffer().toPropertyCollection(c);
    // extract demands the exact stored type, so this also pins the types under which the two keys
    // are written, even for an empty buffer.
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(), Bytes{});
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), 0u);
    EXPECT_NE(Buffer(Bytes{0xAB}).toString().find("frame.data: "), std::string::npos);
}

TEST(AbstractProtocolFrameTest, ResizeFieldKeepsTrailer)
{
    // header 2, field 20, trailer 4
    Bytes bytes(2, 0xEE);
    bytes.insert(bytes.end(), 20, 0x11);
    bytes.insert(bytes.end(), {0xA1, 0xA2, 0xA3, 0xA4});
    AbstractProtocolFrame frame(bytes);
    // An unchanged length returns false: nothing had to move.
    EXPECT_FALSE(frame.resizeField(2, 20, 20));
    // The field shrinks from 20 to 2, so the trailer moves up behind it and the size becomes 2 + 2
    // + 4 = 8.
    EXPECT_TRUE(frame.resizeField(2, 20, 2));
    EXPECT_EQ(frame.getSize(), 8u);
    EXPECT_EQ(frame.getVector(), (Bytes{0xEE, 0xEE, 0x11, 0x11, 0xA1, 0xA2, 0xA3, 0xA4}));

    // growing back within the capacity moves the trailer again
    EXPECT_TRUE(frame.resizeField(2, 2, 5));
    EXPECT_EQ(frame.getSize(), 11u);
    EXPECT_EQ(frame.getVector(7), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));

    const Bytes before = frame.getVector();
    // Would need 2 + 40 + 4 = 46 bytes, while the frame started with 26. The frame is not enlarged
    // for it.
    EXPECT_THROW(frame.resizeField(2, 5, 40), OutOfBoundsException);
    EXPECT_THROW(frame.resizeField(8, 5, 1), OutOfBoundsException); // field past the end
    // The new size 11 - 5 + Huge would wrap round to 5 and look small enough.
    EXPECT_THROW(frame.resizeField(2, 5, Huge), OutOfBoundsException);
    EXPECT_EQ(frame.getVector(), before);
}

TEST(AbstractProtocolFrameTest, BaseHooks)
{
    AbstractProtocolFrame frame(3);
    EXPECT_TRUE(frame.isValid());
    // The frame starts as three zero bytes, and the base version leaves them so.
    frame.setDefaults();
    EXPECT_EQ(frame.getVector(), Bytes(3, 0));
}
