/*
 * Tests the layer that maps telegram fields to bytes. A buffer view checks each access, field
 * formatters read and write big-endian values through it, and a composite runs its children in
 * list order, so that the list is the wire layout. Children are held by address and stay owned by
 * the caller. The tests also fix what remains after a failed read, how output vectors are resized,
 * and how fields narrower than a byte are packed.
 */
#include "knx/Buffer.h"
#include "knx/ByteFormatter.h"
#include "knx/ByteStream.h"
#include "knx/Formatter.h"
#include "knx/GreedyFormatter.h"
#include "knx/NullFormatter.h"
#include "knx/TupleFormatter.h"
#include "knx/UIntFormatter.h"
#include "knx/WordFormatter.h"
#include "knx/WordListFormatter.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A small fixed-layout telegram: byte, word, 32-bit value, greedy tail.
struct Sample : Formatter
{
    // The order of these calls is the order on the wire. The members already exist when the
    // constructor body runs, so their addresses can be stored. Code, word and value take 1 + 2 + 4
    // = 7 bytes.
    Sample()
    {
        addFormatter(&code);
        addFormatter(&word);
        addFormatter(&value);
        addFormatter(&tail);
    }
    ByteFormatter code;
    WordFormatter word;
    UIntFormatter value;
    // Must come last: without a limit it takes all remaining bytes and would leave none for a
    // field after it.
    GreedyFormatter tail;
};

} // namespace

TEST(KnxBuffer, ChecksEveryAccessAgainstTheView)
{
    Bytes bytes{0x12, 0x34, 0x56};
    // The view does not copy. Writes through it change the vector, and readBuffer() returns a
    // pointer into it.
    Buffer view(bytes.data(), bytes.size());
    EXPECT_EQ(view.readWord(1), 0x3456);
    view.writeWord(0, 0xABCD);
    EXPECT_EQ(bytes, (Bytes{0xAB, 0xCD, 0x56}));
    EXPECT_EQ(view.readBuffer(2, 1), bytes.data() + 2);

    expectFailure([&] { view.readByte(3); }, "Invalid Buffer");
    // A word at 2 needs the bytes 2 and 3, and the view ends after 2. Checking the start position
    // alone would let this through.
    expectFailure([&] { view.readWord(2); }, "Invalid Buffer");
    expectFailure([&] { view.writeWord(2, 1); }, "Invalid Buffer");
    expectFailure([&] { view.readBuffer(1, 3); }, "Invalid Buffer");
    // Reading zero bytes is an error, whereas writing zero bytes is allowed, as the test of empty
    // writes shows.
    expectFailure([&] { view.readBuffer(0, 0); }, "Invalid Buffer");
    expectFailure([] { Buffer().readByte(0); }, "Invalid Buffer");
}

TEST(KnxBuffer, HugeLengthsDoNotWrapIntoTheView)
{
    Bytes bytes(16, 0);
    Buffer view(bytes.data(), bytes.size());
    // pos + len - 1 taken modulo 2^32 would be 1 here and pass.
    expectFailure([&] { view.readBuffer(10, 0xFFFFFFF8u); }, "Invalid Buffer");
    expectFailure([&] { view.writeBuffer(10, bytes.data(), 0xFFFFFFF8u); }, "Invalid Buffer");
    // The second byte would be at 0xFFFFFFFF + 1, which wraps to 0 in 32 bits and would look like
    // a position inside the view.
    expectFailure([&] { view.readWord(0xFFFFFFFFu); }, "Invalid Buffer");
    expectFailure([&] { view.writeWord(0xFFFFFFFFu, 0); }, "Invalid Buffer");
}

TEST(KnxBuffer, EmptyWritesAndAssign)
{
    Buffer empty;
    Bytes src{1};
    EXPECT_NO_THROW(empty.writeBuffer(0, src.data(), 0));
    // On an empty view even a null source with length 1 is ignored without an exception.
    EXPECT_NO_THROW(empty.writeBuffer(0, nullptr, 1));
    EXPECT_NO_THROW(empty.assign(0xFF));
    Bytes bytes(3, 0);
    Buffer view;
    view.setBuffer(bytes);
    view.assign(0x5A);
    EXPECT_EQ(bytes, Bytes(3, 0x5A));
    Bytes none;
    // Pointing the view at an empty vector replaces the earlier target and leaves the view empty.
    view.setBuffer(none);
    EXPECT_TRUE(view.isBufferEmpty());
}

TEST(KnxFormatter, ReadsFieldsInOrderAndTheTailTakesTheRest)
{
    Sample s;
    EXPECT_EQ(s.read(Bytes{0x29, 0x01, 0x02, 0xDE, 0xAD, 0xBE, 0xEF, 0x07, 0x08}), 9u);
    EXPECT_EQ(s.code.get(), 0x29);
    EXPECT_EQ(s.word.get(), 0x0102);
    EXPECT_EQ(s.value.get(), 0xDEADBEEFu);
    EXPECT_EQ(s.tail.getBuffer(), (Bytes{0x07, 0x08}));
    EXPECT_TRUE(s.isValid());

    // Longer than needed on purpose: write() cuts the vector to the nine bytes used, so none of
    // the 0xEE filler remains.
    Bytes out(20, 0xEE);
    EXPECT_EQ(s.write(out), 9u);
    EXPECT_EQ(out, (Bytes{0x29, 0x01, 0x02, 0xDE, 0xAD, 0xBE, 0xEF, 0x07, 0x08}));
}

TEST(KnxFormatter, GreedyTailAtTheEndIsEmpty)
{
    Sample s;
    // Old content that the read has to clear. The seven bytes below are used up by the fixed
    // fields, and the tail must not keep 1, 2, 3.
    s.tail.setBuffer({1, 2, 3});
    EXPECT_EQ(s.read(Bytes{1, 0, 2, 0, 0, 0, 3}), 7u);
    EXPECT_TRUE(s.tail.getBuffer().empty());
}

TEST(KnxFormatter, ShortInputFailsAtTheFirstFieldThatDoesNotFit)
{
    Sample s;
    // The byte field takes 0x11, and the word then finds a single byte. A failed read is not
    // rolled back: code has its new value and word its old one.
    expectFailure([&] { s.read(Bytes{0x11, 0x22}); }, "Invalid Buffer");
    EXPECT_EQ(s.code.get(), 0x11);
    EXPECT_EQ(s.word.get(), 0);
    // This time the word fits and the 32-bit field finds just 0x44. That field reports a different
    // message from the word field.
    expectFailure([&] { s.read(Bytes{0x11, 0x22, 0x33, 0x44}); }, "Buffer Overrun");
    EXPECT_EQ(s.word.get(), 0x2233);
}

TEST(KnxFormatter, EmptyCompositeTouchesNothing)
{
    Formatter f;
    Bytes bytes{1, 2};
    EXPECT_EQ(f.read(bytes), 0u);
    // write() fits the vector to the size of the composite, which is zero here, so the two bytes
    // are dropped.
    EXPECT_EQ(f.write(bytes), 0u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(f.isValid());
}

TEST(KnxFormatter, ListOperations)
{
    Formatter f;
    ByteFormatter a(1), b(2);
    NullFormatter n;
    f.addFormatter(&a);
    f.addFormatter(&b);
    // Position 2 is the end of the list, so this appends. The same child may be listed twice.
    f.insertFormatter(&a, 2);
    f.insertFormatter(&n, 0);
    EXPECT_EQ(f.getFormatters(), (std::vector<AbstractFormatter*>{&n, &a, &b, &a}));
    // Removes both entries of a. Removing it again below does nothing.
    f.removeFormatter(&a);
    EXPECT_EQ(f.getFormatters(), (std::vector<AbstractFormatter*>{&n, &b}));
    f.removeFormatter(&a);
    EXPECT_EQ(f.getFormatters().size(), 2u);
    Bytes out;
    // The null formatter writes no bytes, so the one byte comes from b.
    f.write(out);
    EXPECT_EQ(out, Bytes{2});
}

TEST(KnxFormatter, ListHandedOutFollowsEveryLaterChange)
{
    Formatter f;
    ByteFormatter a(1), b(2);
    // A reference to the live list, not a snapshot. Callers may keep it while children are added
    // and removed.
    const std::vector<AbstractFormatter*>& children = f.getFormatters();
    EXPECT_TRUE(children.empty());
    f.addFormatter(&a);
    f.insertFormatter(&b, 0);
    EXPECT_EQ(children, (std::vector<AbstractFormatter*>{&b, &a}));
    f.removeFormatter(&b);
    EXPECT_EQ(children, (std::vector<AbstractFormatter*>{&a}));
    EXPECT_EQ(&f.getFormatters(), &children);
}

TEST(KnxFormatter, LongListsKeepTheirOrder)
{
    // More children than a composite holds in place: the list moves once, and reads, writes
    // and the list operations go on in wire order.
    std::vector<ByteFormatter> fields(20);
    Formatter f;
    // The vector has its full size before any address is taken. Growing it later would move the
    // fields and leave the composite with dangling pointers.
    for (auto& field : fields)
        f.addFormatter(&field);
    NullFormatter marker;
    // The marker reads no bytes, so twenty bytes still fill twenty fields. In the list it moves
    // fields[5] from index 5 to 6.
    f.insertFormatter(&marker, 5);
    Bytes wire(20);
    for (std::size_t i = 0; i < wire.size(); ++i)
        wire[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(f.read(wire), 20u);
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i].get(), i + 1);
    EXPECT_EQ(f.getFormatters().size(), 21u);
    EXPECT_EQ(f.getFormatters()[5], &marker);
    EXPECT_EQ(f.getFormatters()[6], &fields[5]);

    for (auto& field : fields)
        f.removeFormatter(&field);
    EXPECT_EQ(f.getFormatters(), (std::vector<AbstractFormatter*>{&marker}));
    f.removeFormatter(&marker);
    // A list that has been emptied must still accept children and write them.
    ByteFormatter last(9);
    f.addFormatter(&last);
    Bytes out;
    f.write(out);
    EXPECT_EQ(out, Bytes{9});
    EXPECT_EQ(f.getFormatters(), (std::vector<AbstractFormatter*>{&last}));
}

TEST(KnxFormatter, WriteSizesTheVectorExactly)
{
    struct Six : Formatter
    {
        Six() { addFormatter(&w), addFormatter(&v); }
        WordFormatter w{0x0102};
        UIntFormatter v{0x03040506};
    } six;
    // Once too long and once empty: the vector is cut from 10 to 6 bytes in the first case and
    // grown from 0 to 6 in the second.
    Bytes longer(10, 0xFF);
    EXPECT_EQ(six.write(longer), 6u);
    EXPECT_EQ(longer, (Bytes{1, 2, 3, 4, 5, 6}));
    Bytes empty;
    six.write(empty);
    EXPECT_EQ(empty.size(), 6u);
}

TEST(KnxGreedyFormatter, Limit)
{
    struct Pair : Formatter
    {
        Pair() { addFormatter(&head), addFormatter(&rest); }
        GreedyFormatter head, rest;
    } p;
    // Without a limit, head would take all ten bytes. With 3 it stops there, and rest gets the
    // other seven.
    p.head.setLimit(3);
    EXPECT_EQ(p.read(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 10u);
    EXPECT_EQ(p.head.getBuffer(), (Bytes{0, 1, 2}));
    EXPECT_EQ(p.rest.getBuffer().size(), 7u);

    GreedyFormatter g;
    g.setLimit(2);
    EXPECT_TRUE(g.isLimited());
    // The limit applies to setBuffer() as well, which silently cuts the data.
    g.setBuffer({1, 2, 3, 4, 5});
    EXPECT_EQ(g.getBuffer(), (Bytes{1, 2}));
    // -1 removes the limit, while 0 is a real limit that admits nothing. With 0, the read consumes
    // no bytes and still clears the five held before.
    g.setLimit(-1);
    EXPECT_FALSE(g.isLimited());
    g.setBuffer({1, 2, 3, 4, 5});
    EXPECT_EQ(g.size(), 5u);
    g.setLimit(0);
    EXPECT_EQ(g.read(Bytes{1, 2}), 0u);
    EXPECT_TRUE(g.getBuffer().empty());
}

TEST(KnxWordListFormatter, OddInputFailsAfterTheCompleteWords)
{
    WordListFormatter w;
    // Two whole words and one byte left over. The words already read stay in the list after the
    // exception.
    expectFailure([&] { w.read(Bytes{0, 1, 0, 2, 3}); }, "Invalid Buffer");
    EXPECT_EQ(w.get(), (std::vector<std::uint16_t>{1, 2}));
    w.set({0xA1B2, 0x0003});
    Bytes out;
    EXPECT_EQ(w.write(out), 4u);
    EXPECT_EQ(out, (Bytes{0xA1, 0xB2, 0x00, 0x03}));
}

TEST(KnxByteStream, BigEndianElements)
{
    Bytes bytes{0x01, 0x02, 0x03, 0x04};
    // The position counts elements, not bytes: element 1 of two bytes starts at byte 2 and gives
    // 0x0304. Element 2 would start at byte 4, past the end.
    EXPECT_EQ((fromByteStream<unsigned short, 2>(bytes, 1)), 0x0304);
    expectFailure([&] { fromByteStream<unsigned short, 2>(bytes, 2); }, "Buffer Overrun");
    EXPECT_EQ((fromByteStream<unsigned char, 1>(bytes.data(), 4, 3)), 0x04);
    expectFailure([&] { fromByteStream<char, 1>(bytes.data(), 4, 4); }, "Buffer Overrun");

    ByteStreamUnion<float> f;
    f.value = 1.0f;
    // 1.0f has the bit pattern 0x3F800000. On a little-endian host the flip puts its bytes into
    // wire order.
    flipData(f);
    EXPECT_EQ(Bytes(f.bytes, f.bytes + 4), (Bytes{0x3F, 0x80, 0x00, 0x00}));
}

TEST(KnxTupleFormatter, BitReaderAndWriter)
{
    Bytes bytes{0, 0, 0, 0, 0x3A, 0xBC};
    Buffer view(bytes.data(), bytes.size());
    // Starts in octet 4, skips four bits and takes twelve: the A of 3A and then BC.
    EXPECT_EQ(TupleFormatterBitReader::read(4, 4, 12, view), 0xABCu);

    Bytes target{0, 0, 0, 0, 0x3F, 0xFF};
    Buffer out(target.data(), target.size());
    // The upper half of octet 4 belongs to a neighbouring field and must survive, so 3F becomes
    // 3A.
    TupleFormatterBitWriter::write(4, 4, 12, out, 0xFABC); // bits above the width are ignored
    EXPECT_EQ(target[4], 0x3A);
    EXPECT_EQ(target[5], 0xBC);

    struct Case { int octet, offset, count; std::uint32_t value; };
    // The last case is the widest reach: 7 + 32 = 39 bits touch five octets, so a 32-bit
    // accumulator alone could not hold them.
    const Case cases[] = {{0, 0, 8, 0xA5}, {1, 0, 16, 0xBEEF}, {0, 0, 32, 0x01234567},
                          {0, 3, 1, 1}, {1, 7, 24, 0xABCDEF}, {0, 7, 32, 0xF00DFACE}};
    for (const Case& c : cases)
    {
        Bytes scratch(6, 0x00);
        Buffer v(scratch.data(), scratch.size());
        TupleFormatterBitWriter::write(c.octet, c.offset, c.count, v, c.value);
        EXPECT_EQ(TupleFormatterBitReader::read(c.octet, c.offset, c.count, v), c.value)
            << c.octet << "/" << c.offset << "/" << c.count;
    }
    // Octet 5 is the last one, and four of the eight bits would lie in octet 6.
    expectFailure([&] { TupleFormatterBitReader::read(5, 4, 8, view); }, "Invalid Buffer");
    expectFailure([&] { TupleFormatterBitWriter::write(4, 0, 32, view, 0); }, "Invalid Buffer");
}

TEST(KnxTupleFormatter, FieldsPackFromTheMostSignificantBit)
{
    // The widths add up to 32 bits, so four bytes. C5 splits into 1, 1 and 000101 (5), 1A BC into
    // 1 and ABC, and 9E into 9 and E.
    TupleFormatter<1, 1, 6, 4, 12, 4, 4> t;
    EXPECT_EQ(t.size(), 4u);
    EXPECT_EQ(t.read(Bytes{0xC5, 0x1A, 0xBC, 0x9E}), 4u);
    const std::uint32_t expected[] = {1, 1, 5, 1, 0xABC, 9, 0xE};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(t.getValue(i), expected[i]) << i;

    TupleFormatter<16, 8, 8, 4, 12> header;
    header.setValue(0, 0x000B);
    header.setValue(1, 1);
    header.setValue(2, 0x35);
    header.setValue(3, 1);
    // The last two fields share two octets: 1 in four bits and 001 in twelve give 10 01.
    header.setValue(4, 0x001);
    Bytes out;
    EXPECT_EQ(header.write(out), 6u);
    EXPECT_EQ(out, (Bytes{0x00, 0x0B, 0x01, 0x35, 0x10, 0x01}));
    expectFailure([&] { header.read(Bytes{0, 1, 2}); }, "Invalid Buffer");
}
