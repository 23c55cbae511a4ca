/*
 * Checks that the client key, item 54, is zeroed in the decoded form of a VexoService frame, while
 * the frame keeps the real octets. Each case goes through the member function, the free function
 * and the static form, since each writes a collection of its own. Further cases put cut and
 * unusual item lists through the walk over the items, and the last test repeats the check behind a
 * TCP header.
 */
#include "frame/vexo/VexoFrame.h"
#include "frame/vexo/VexoService.h"
#include "frame/vexo/VexoServiceTCP.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::vexo;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::utility::PropertyCollection;

namespace {

/// Items 53 (status flags), 54 (the client key) and 55 (receive counter).
const Bytes Items = hex("00 35 01 07  00 36 04 AA BB CC DD  00 37 02 11 22");
// An item is a 16-bit id, a length octet and its data. Only the four data octets of item 0x0036
// are zeroed; its id and length stay, so the items behind it can still be found.
const Bytes HiddenItems = hex("00 35 01 07  00 36 04 00 00 00 00  00 37 02 11 22");

// The head is six octets: main service, sub service, first item and number of items, the last two
// with 16 bits each.
Bytes serviceFrame(const std::string& head, const Bytes& items)
{
    Bytes octets = hex(head);
    octets.insert(octets.end(), items.begin(), items.end());
    return octets;
}

} // namespace

TEST(VexoClientKeyTest, ServerItemFramesZeroExactlyTheKey)
{
    struct Case
    {
        const char* name;
        const char* head;
        bool hides;
    };
    // The service decides whether the data is searched for the key. The number of items does not
    // limit the search: with a count of 1 the key in second place is still zeroed. A
    // GetServerItem.res with count 0 is left as it is, although item octets follow.
    const Case cases[] = {
        {"SetServerItem.req", "F0 02 00 35 00 03", true},
        {"ServerItem.ind", "F0 C2 00 35 00 03", true},
        {"ServerItem.ind with a wrong count", "F0 C2 00 35 00 01", true},
        {"GetServerItem.res with items", "F0 81 00 35 00 03", true},
        {"GetServerItem.res without items", "F0 81 00 35 00 00", false},
        {"GetServerItem.req", "F0 01 00 35 00 03", false},
        {"DatapointValue.ind", "F0 C1 00 35 00 03", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = serviceFrame(c.head, Items);
        const Bytes original = octets;
        VexoService frame(octets.data(), octets.size(), Buffer::Reference);
        const Bytes shown = c.hides ? serviceFrame(c.head, HiddenItems) : original;

        PropertyCollection member;
        frame.toPropertyCollection(member);
        EXPECT_EQ(decodedBytes(member, "frame.data"), shown);
        // The data begins behind the six octets of the head.
        EXPECT_EQ(decodedBytes(member, "data"), Bytes(shown.begin() + 6, shown.end()));

        PropertyCollection rendered;
        toPropertyCollection(rendered, frame);
        EXPECT_EQ(decodedBytes(rendered, "frame.data"), shown);
        EXPECT_EQ(decodedBytes(rendered, "data"), Bytes(shown.begin() + 6, shown.end()));

        PropertyCollection statics;
        // The static form gets the real key from getData(), so the zeroing has to happen inside
        // it.
        VexoService::toPropertyCollection(statics, frame.getMainService(), frame.getSubService(), frame.getStartItem(),
                                          frame.getNumberOfItems(), frame.getData());
        EXPECT_EQ(decodedBytes(statics, "data"), Bytes(shown.begin() + 6, shown.end()));

        EXPECT_EQ(octets, original); // the frame itself keeps the key
        // Decoding works on a copy: code that sends or reads the frame still gets the key.
        EXPECT_EQ(frame.getData().getVector(), Items);
    }
}

TEST(VexoClientKeyTest, TheWalkStaysInsideTheData)
{
    struct Case
    {
        const char* name;
        Bytes items;
        Bytes shown;
    };
    // A key whose length of 8 runs past the end has the two octets present zeroed. Length 0 or a
    // missing length octet leaves nothing to zero. Both keys of a list are zeroed, though it has
    // three items and the head says 2. In the last case 00 36 01 lies inside the three data octets
    // of item 1, so the walk steps over it.
    const Case cases[] = {
        {"a key cut by the end", hex("00 35 01 07 00 36 08 AA BB"), hex("00 35 01 07 00 36 08 00 00")},
        {"a key item without data", hex("00 36 00 00 35 01 07"), hex("00 36 00 00 35 01 07")},
        {"a key item head cut by the end", hex("00 35 01 07 00 36"), hex("00 35 01 07 00 36")},
        {"two keys", hex("00 36 02 AA BB 00 01 01 05 00 36 01 CC"), hex("00 36 02 00 00 00 01 01 05 00 36 01 00")},
        {"a length that skips a key-like octet run", hex("00 01 03 00 36 01 00 02 01 09"),
         hex("00 01 03 00 36 01 00 02 01 09")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = serviceFrame("F0 02 00 35 00 02", c.items);
        const VexoService frame(octets.data(), octets.size(), Buffer::Reference);
        PropertyCollection decoded;
        frame.toPropertyCollection(decoded);
        EXPECT_EQ(decodedBytes(decoded, "data"), c.shown);
        EXPECT_EQ(decodedBytes(decoded, "frame.data"), serviceFrame("F0 02 00 35 00 02", c.shown));
    }
}

TEST(VexoClientKeyTest, BehindTheTcpHeader)
{
    Bytes octets = hex("06 20 F0 80 00 00 04 00 00 00");
    const Bytes inner = serviceFrame("F0 02 00 35 00 03", Items);
    octets.insert(octets.end(), inner.begin(), inner.end());
    VexoServiceTCP frame(octets.data(), octets.size(), Buffer::Reference);
    // Stops the test here if the frame is not recognised, since the checks below would then say
    // nothing about hiding.
    ASSERT_TRUE(isValidTCP(frame));

    Bytes shown = hex("06 20 F0 80 00 00 04 00 00 00");
    const Bytes hiddenInner = serviceFrame("F0 02 00 35 00 03", HiddenItems);
    shown.insert(shown.end(), hiddenInner.begin(), hiddenInner.end());

    PropertyCollection member;
    frame.toPropertyCollection(member);
    EXPECT_EQ(decodedBytes(member, "frame.data"), shown);
    // Behind the ten octets of the TCP header, data is the whole inner service frame with its
    // head, not just the items as in the plain frame.
    EXPECT_EQ(decodedBytes(member, "data"), hiddenInner);

    PropertyCollection rendered;
    toPropertyCollection(rendered, frame);
    EXPECT_EQ(decodedBytes(rendered, "frame.data"), shown);
    EXPECT_EQ(decodedBytes(rendered, "data"), hiddenInner);
    // The name comes from the inner service F0 02, not from the TCP header.
    EXPECT_EQ(rendered.getProperty("frame.name").toString(), "SetServerItem.req");

    PropertyCollection statics;
    VexoServiceTCP::toPropertyCollection(statics, 6, 0x20, 0xF080, 0, 4, 0, Buffer(inner));
    EXPECT_EQ(decodedBytes(statics, "data"), hiddenInner);
}
