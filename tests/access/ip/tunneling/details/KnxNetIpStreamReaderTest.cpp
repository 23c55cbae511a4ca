#include "access/ip/tunneling/details/KnxNetIpStreamReader.h"
#include "support/DumpReading.h"
#include "support/KeyTelegrams.h"
#include "support/OctetStrings.h"
#include "support/OddFraming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace knxnetip_stream_reader_test {

using tarvo::access::KnxNetIpStreamReader;
using tarvo::test::OddFraming;
using tarvo::test::concat;
using As = tarvo::test::DumpItem::As;
using Bytes = std::vector<std::uint8_t>;
using Versions = tarvo::utility::KnxNetIpFraming::Versions;

namespace {

const Bytes Accepted{0x10};
const Bytes Key{0x9A, 0x9B, 0x9C, 0x9D};
const Bytes Fdsk{0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F};

/// What a reader made of a stream read in pieces: the frames it cut, where each lies in the
/// stream and whether it was cut in step, and the rx line of each read.
struct Reading
{
    std::vector<Bytes> frames;
    std::vector<std::size_t> offsets;
    std::vector<bool> inStep;
    std::vector<std::string> lines;
};

/// The stream in reads that end at the given offsets (ascending, the last one its size). The
/// peer's writes end at `writes` (the stream's size among them): a read that ends there took
/// every octet that had arrived, any other filled its buffer.
Reading readIn(const Bytes& stream, const std::vector<std::size_t>& ends, const std::vector<std::size_t>& writes)
{
    KnxNetIpStreamReader reader;
    Reading reading;
    std::size_t at = 0;
    std::size_t cutUpTo = 0;
    for (const std::size_t end : ends)
    {
        const bool drained = std::find(writes.begin(), writes.end(), end) != writes.end();
        reader.append(stream.data() + at, end - at,
                      drained ? KnxNetIpStreamReader::ReadEnd::Drained : KnxNetIpStreamReader::ReadEnd::BufferFull);
        reading.lines.push_back(reader.maskedRead(Versions(Accepted)));
        reader.cut(Versions(Accepted), [&](const std::uint8_t* frame, std::size_t size) {
            reading.frames.emplace_back(frame, frame + size);
            reading.inStep.push_back(reader.inStep());
            // The reader takes the first start behind the frame before: the first place of the
            // octets from there is the frame's.
            const auto found = std::search(stream.begin() + static_cast<std::ptrdiff_t>(cutUpTo), stream.end(), frame,
                                           frame + size);
            cutUpTo = static_cast<std::size_t>(found - stream.begin()) + size;
            reading.offsets.push_back(cutUpTo - size);
        });
        at = end;
    }
    return reading;
}

/// Fails for each frame that the reader cut out of step while a line shows one of its octets.
void expectOutOfStepFramesHidden(const Reading& reading, const tarvo::test::ShownOctets& shown)
{
    for (std::size_t i = 0; i < reading.frames.size(); ++i)
    {
        if (reading.inStep[i])
            continue;
        const std::size_t first = reading.offsets[i];
        const std::size_t last = first + reading.frames[i].size();
        EXPECT_EQ(shown.count(As::Hidden, first, last), last - first)
            << "frame " << i << " at " << first << ", cut out of step, is hidden whole";
    }
}

/// The offsets of the key's octets wherever it lies in the stream, ascending.
std::vector<std::size_t> keyOctets(const Bytes& stream, const Bytes& key)
{
    std::vector<std::size_t> offsets;
    for (auto it = std::search(stream.begin(), stream.end(), key.begin(), key.end()); it != stream.end();
         it = std::search(it + 1, stream.end(), key.begin(), key.end()))
    {
        const auto first = static_cast<std::size_t>(it - stream.begin());
        for (std::size_t at = std::max(first, offsets.empty() ? 0 : offsets.back() + 1); at < first + key.size(); ++at)
            offsets.push_back(at);
    }
    return offsets;
}

/// The lines laid over the stream, each over the octets of its read; fails when one is no dump
/// of its read.
tarvo::test::ShownOctets shownStream(const Bytes& stream, const std::vector<std::size_t>& ends,
                                     const std::vector<std::string>& lines)
{
    tarvo::test::ShownOctets shown;
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size() && i < ends.size(); ++i)
    {
        EXPECT_TRUE(shown.add(lines[i], stream.data() + at, ends[i] - at)) << "read " << i << ": " << lines[i];
        at = ends[i];
    }
    return shown;
}

/// Read ends: the stream in reads of `size` octets.
std::vector<std::size_t> chunks(std::size_t total, std::size_t size)
{
    std::vector<std::size_t> ends;
    for (std::size_t end = size; end < total; end += size)
        ends.push_back(end);
    ends.push_back(total);
    return ends;
}

/// Where a stream falls into two reads: anywhere in a short one; in a long one before, inside
/// and behind each key, around the end of the odd octets and at a few points between.
std::vector<std::size_t> splits(std::size_t size, std::size_t oddSize, const std::vector<std::size_t>& keys)
{
    std::vector<std::size_t> points;
    if (size <= 512)
    {
        for (std::size_t split = 1; split < size; ++split)
            points.push_back(split);
        return points;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        if (i == 0 || keys[i - 1] + 1 != keys[i])
            points.insert(points.end(), {keys[i], keys[i] + 1});
        if (i + 1 == keys.size() || keys[i] + 1 != keys[i + 1])
            points.push_back(keys[i] + 1);
    }
    points.insert(points.end(), {oddSize - 1, oddSize, oddSize + 1});
    for (std::size_t part = 1; part < 16; ++part)
        points.push_back(size * part / 16);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.erase(std::remove_if(points.begin(), points.end(), [&](std::size_t at) { return at == 0 || at >= size; }),
                 points.end());
    return points;
}

/// The cases whose octets are one well-formed datagram: nothing of them is hidden.
bool wellFormed(const std::string& name)
{
    return name == "plain" || name == "raw-indication" || name == "busmonitor-indication";
}

} // namespace

// Each odd framing of each key-bearing telegram, followed by the same telegram in a plain
// datagram, read whole, in two reads split anywhere and in reads of a few octets: the reader
// cuts the same frames however the reads fall, and no line shows a key octet in clear.
TEST(KnxNetIpStreamReader, NoReadShowsAKeyOctetHoweverTheStreamIsFramedOrCut)
{
    for (const OddFraming::Case& framing : OddFraming::cases())
    {
        for (const tarvo::test::KeyTelegram& telegram : tarvo::test::keyTelegrams(Key, Fdsk))
        {
            const OddFraming::Carried carried{0x0420, {0x04, 0x01, 0x07, 0x00}, telegram.cemi};
            const Bytes odd = framing.stream(carried);
            if (odd.empty())
                continue;
            SCOPED_TRACE(testing::Message() << framing.name << ", " << telegram.name);
            const Bytes following = OddFraming::datagram(carried);
            const Bytes stream = concat(odd, following);
            const std::vector<std::size_t> keys = keyOctets(stream, telegram.key);

            // The peer writes the odd octets, then the datagram.
            const std::vector<std::size_t> writes{odd.size(), stream.size()};
            const Reading whole = readIn(stream, {stream.size()}, writes);
            ASSERT_FALSE(whole.frames.empty());
            EXPECT_EQ(whole.frames.back(), following) << "the reader is in step again behind the odd octets";
            // Read whole: the key octets are masked or hidden; the odd octets are not shown as
            // if they were well-formed, the well-formed ones and the datagram behind them are placed.
            const tarvo::test::ShownOctets shown = shownStream(stream, {stream.size()}, whole.lines);
            ASSERT_EQ(shown.size(), stream.size()) << whole.lines[0];
            for (const std::size_t at : keys)
                EXPECT_NE(shown.at(at), As::Clear) << "key octet " << at << ": " << whole.lines[0];
            expectOutOfStepFramesHidden(whole, shown);
            // The datagram behind is placed, unless the reader dropped junk before it in the read.
            EXPECT_EQ(shown.count(As::Hidden, odd.size(), stream.size()),
                      whole.inStep.back() ? 0u : following.size())
                << whole.lines[0];
            if (wellFormed(framing.name))
            {
                EXPECT_EQ(shown.count(As::Hidden, 0, odd.size()), 0u) << whole.lines[0];
            }
            else
            {
                EXPECT_GT(odd.size() - shown.count(As::Clear, 0, odd.size()),
                          static_cast<std::size_t>(std::count_if(keys.begin(), keys.end(),
                                                                 [&](std::size_t at) { return at < odd.size(); })))
                    << "more than the key of the odd octets is hidden: " << whole.lines[0];
            }

            // Some hundred reads at the most, for the longest streams too.
            std::vector<std::vector<std::size_t>> readings;
            for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{13}})
                readings.push_back(chunks(stream.size(), std::max(size, stream.size() / 256)));
            for (const std::size_t split : splits(stream.size(), odd.size(), keys))
                readings.push_back({split, stream.size()});
            for (const std::vector<std::size_t>& ends : readings)
            {
                const Reading reading = readIn(stream, ends, writes);
                EXPECT_EQ(reading.frames, whole.frames) << "reads of " << ends.front() << " octets first";
                const tarvo::test::ShownOctets inReads = shownStream(stream, ends, reading.lines);
                ASSERT_EQ(inReads.size(), stream.size());
                for (const std::size_t at : keys)
                    EXPECT_NE(inReads.at(at), As::Clear)
                        << "key octet " << at << ", reads of " << ends.front() << " octets first";
                expectOutOfStepFramesHidden(reading, inReads);
            }
        }
    }
}

TEST(KnxNetIpStreamReader, AReadWithoutALineLeavesItsOctetsToTheNextLine)
{
    // A description response whose DIB holds a key-bearing tunnelling request: the reads
    // before the one that completes it have no line (debug records were off), and the line of
    // the last read still finds the request's header among the octets it did not show.
    for (const tarvo::test::KeyTelegram& telegram : tarvo::test::keyTelegrams(Key, Fdsk))
    {
        SCOPED_TRACE(telegram.name);
        const Bytes request = OddFraming::datagram({0x0420, {0x04, 0x01, 0x00, 0x00}, telegram.cemi});
        const Bytes dib = concat({static_cast<std::uint8_t>(2 + request.size()), 0xFE}, request);
        const Bytes description = OddFraming::datagram({0x0204, {}, dib});
        const std::vector<std::size_t> keys = keyOctets(description, telegram.key);
        ASSERT_FALSE(keys.empty());
        for (std::size_t split = 1; split < keys.front(); ++split)
        {
            KnxNetIpStreamReader reader;
            const auto ignore = [](const std::uint8_t*, std::size_t) {};
            reader.append(description.data(), split, KnxNetIpStreamReader::ReadEnd::BufferFull);
            reader.cut(Versions(Accepted), ignore);
            reader.append(description.data() + split, description.size() - split, KnxNetIpStreamReader::ReadEnd::Drained);
            tarvo::test::ShownOctets shown;
            const std::string line = reader.maskedRead(Versions(Accepted));
            ASSERT_TRUE(shown.add(line, description.data() + split, description.size() - split)) << line;
            for (const std::size_t at : keys)
                EXPECT_NE(shown.at(at - split), As::Clear) << "key octet " << at << ", split at " << split << ": " << line;
        }
    }
}

// Junk puts the reader out of step: every frame it cuts behind junk is marked so, up to the
// end of a read that leaves nothing pending, however the junk and the frames fall into reads.
TEST(KnxNetIpStreamReader, FramesBehindJunkAreCutOutOfStepUntilAReadEndsWithAFrame)
{
    const Bytes ack{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00};
    const Bytes junk{0x01, 0x02, 0x03};
    const Bytes ackHead(ack.begin(), ack.begin() + 7);
    const Bytes ackRest(ack.begin() + 7, ack.end());
    using End = KnxNetIpStreamReader::ReadEnd;
    struct Read
    {
        Bytes octets;
        End end = End::Drained;
    };
    struct Case
    {
        const char* name;
        std::vector<Read> reads;
        std::vector<bool> inStep; // of each frame, in order
        bool inStepAfter;
    };
    const std::vector<Case> cases = {
        {"frames alone", {{concat(ack, ack)}, {ack}}, {true, true, true}, true},
        {"a frame cut over two reads", {{ackHead}, {concat(ackRest, ack)}}, {true, true}, true},
        {"junk in front", {{concat(junk, ack)}}, {false}, true},
        {"junk in front of two frames", {{concat(concat(junk, ack), ack)}}, {false, false}, true},
        {"a frame, junk, a frame", {{concat(concat(ack, junk), ack)}}, {true, false}, true},
        {"in step again in the read behind", {{concat(junk, ack)}, {ack}}, {false, true}, true},
        {"a full read that ends with a frame", {{concat(junk, ack), End::BufferFull}, {ack}, {ack}}, {false, false, true},
         true},
        {"junk at the end of a read", {{concat(ack, junk)}, {ack}, {ack}}, {true, false, true}, true},
        {"junk, then a frame held over reads", {{concat(junk, ackHead)}, {concat(ackRest, ack)}, {ack}},
         {false, false, true}, true},
        {"junk, then a read ending in the head of a frame", {{concat(junk, ack)}, {concat(ack, ackHead)}}, {false, true},
         true},
        {"junk in front of a frame held over reads", {{junk}, {ackHead}, {concat(ackRest, ackHead)}}, {false}, false},
        {"junk behind a frame, fewer octets than a header", {{concat(ack, junk)}}, {true}, true},
        {"junk behind a frame, the read ending in it", {{concat(ack, concat(junk, junk))}}, {true}, false},
    };
    for (const Case& c : cases)
    {
        KnxNetIpStreamReader reader;
        std::vector<bool> marks;
        for (const Read& read : c.reads)
        {
            reader.append(read.octets.data(), read.octets.size(), read.end);
            reader.cut(Versions(Accepted), [&](const std::uint8_t*, std::size_t) { marks.push_back(reader.inStep()); });
        }
        EXPECT_EQ(marks, c.inStep) << c.name;
        EXPECT_EQ(reader.inStep(), c.inStepAfter) << c.name;
        reader.clear();
        EXPECT_TRUE(reader.inStep()) << c.name << ": a new connection is in step";
    }
}

// A peer that echoes a key-bearing frame behind a header the reader refuses, whose key octets
// hold headers of their own: the reader drops the echo's octets as junk up to the first of
// them and cuts the key's octets as frames, which it marks out of step and which the line of
// the read hides whole, wherever the reads end (a read that ends inside the echo, which the
// peer wrote whole, filled its buffer).
TEST(KnxNetIpStreamReader, TheFramesAKeyFormsBehindJunkAreHidden)
{
    const Bytes headerKey{0x06, 0x10, 0xD2, 0xD3, 0x00, 0x08, 0xD6, 0xD7, 0x06, 0x10, 0x02, 0x08, 0x00, 0x08, 0xDE, 0xDF};
    for (const tarvo::test::KeyTelegram& telegram : tarvo::test::keyTelegrams(Key, headerKey))
    {
        if (telegram.key != headerKey)
            continue;
        OddFraming::Case refused{};
        ASSERT_TRUE(OddFraming::find("header-length-05", refused));
        const OddFraming::Carried carried{0x0420, {0x04, 0x01, 0x07, 0x00}, telegram.cemi};
        const Bytes echo = refused.stream(carried);
        const Bytes stream = concat(echo, OddFraming::datagram(carried));
        const std::vector<std::size_t> keys = keyOctets(stream, headerKey);
        for (const std::size_t split : splits(stream.size(), stream.size(), keys))
        {
            SCOPED_TRACE(testing::Message() << telegram.name << ", split at " << split);
            const Reading reading = readIn(stream, {split, stream.size()}, {echo.size(), stream.size()});
            // The key in the echo; the datagram behind holds it again.
            const std::size_t keyAt = keys.front();
            std::size_t fromKey = 0;
            for (std::size_t i = 0; i < reading.frames.size(); ++i)
            {
                if (reading.offsets[i] >= keyAt && reading.offsets[i] < keyAt + headerKey.size())
                {
                    ++fromKey;
                    EXPECT_FALSE(reading.inStep[i]) << "the frame at " << reading.offsets[i];
                }
            }
            EXPECT_EQ(fromKey, 2u) << "the reader cuts the two headers of the key as frames";
            const tarvo::test::ShownOctets shown = shownStream(stream, {split, stream.size()}, reading.lines);
            for (const std::size_t at : keys)
                EXPECT_NE(shown.at(at), As::Clear) << "key octet " << at;
        }
    }
}

TEST(KnxNetIpStreamReader, KeepsWhatStartsNoFrameYetAndDropsWhatCannot)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        std::size_t pending;
        std::size_t frames;
    };
    const Bytes ack{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x01, 0x00, 0x00};
    const std::vector<Case> cases = {
        {"a frame", ack, 0, 1},
        {"a frame's head", Bytes(ack.begin(), ack.begin() + 7), 7, 0},
        {"five octets that may begin a header", Bytes(ack.begin(), ack.begin() + 5), 5, 0},
        {"junk", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}, 5, 0},
        {"junk, then a frame", concat({0x01, 0x02, 0x03}, ack), 0, 1},
        {"a frame and the head of another", concat(ack, {0x06, 0x10}), 2, 1},
    };
    for (const Case& c : cases)
    {
        KnxNetIpStreamReader reader;
        reader.append(c.octets.data(), c.octets.size(), KnxNetIpStreamReader::ReadEnd::Drained);
        std::size_t frames = 0;
        reader.cut(Versions(Accepted), [&](const std::uint8_t*, std::size_t) { ++frames; });
        EXPECT_EQ(reader.pendingSize(), c.pending) << c.name;
        EXPECT_EQ(frames, c.frames) << c.name;
        reader.clear();
        EXPECT_EQ(reader.pendingSize(), 0u) << c.name;
    }
}

} // namespace knxnetip_stream_reader_test
