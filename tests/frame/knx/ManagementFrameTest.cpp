/*
 * Exercises behaviour that management frames have in common: masking of keys in decoded form,
 * writing through to a caller's octets, bit fields, growth of the data tail, and loading from or
 * decoding to a property collection. Frames are built empty, by size, or over octets by reference
 * or copy, and that choice decides whether a setter changes the caller's memory. Loading a
 * collection is not atomic: fields written before a failure stay written.
 */
#include "frame/FrameException.h"
#include "frame/knx/ADCRead.h"
#include "frame/knx/ADCResponse.h"
#include "frame/knx/AuthorizeRequest.h"
#include "frame/knx/KeyWrite.h"
#include "frame/knx/PropertyValueRead.h"
#include "frame/knx/PropertyValueResponse.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::test::decodedBytes;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

TEST(ManagementFrameTest, KeyIsMaskedInDecodedForm)
{
    AuthorizeRequest request;
    request.setKey(0x12345678);
    EXPECT_EQ(request.getVector(), (Bytes{0x03, 0xD1, 0x00, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(request.getKey(), 0x12345678u);
    PropertyCollection c;
    request.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("key").toString(), "********");
    EXPECT_EQ(decodedBytes(c, "frame.data"), (Bytes{0x03, 0xD1, 0x00, 0, 0, 0, 0}));

    // a received KeyWrite with a surplus octet: level shown, key masked, surplus kept
    Bytes received{0x03, 0xD3, 0x05, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
    // The frame refers to received directly, so masking has to happen on a copy of the octets. The
    // key fills octets 3 to 6, which is why 0xEE in octet 7 survives.
    const KeyWrite write(received.data(), received.size(), Buffer::Reference);
    PropertyCollection w;
    write.toPropertyCollection(w);
    EXPECT_EQ(w.getProperty("level").convert<int>(), 5);
    EXPECT_EQ(w.getProperty("key").toString(), "********");
    EXPECT_EQ(decodedBytes(w, "frame.data"), (Bytes{0x03, 0xD3, 0x05, 0, 0, 0, 0, 0xEE}));
    EXPECT_EQ(w.getProperty("frame.size").extract<std::uint64_t>(), 8u);
    EXPECT_EQ(received[3], 0xAA); // the caller's octets are not masked

    // the static forms never carry the key either
    PropertyCollection s;
    KeyWrite::toPropertyCollection(s, 3, 0xCAFEBABEu);
    EXPECT_EQ(s.getProperty("key").toString(), "********");
    EXPECT_EQ(s.getProperty("level").extract<std::uint8_t>(), 3);

    // the masked text does not feed back: level written, then the key fails
    PropertyCollection back;
    // Without an apci the load would already fail there and never reach the level.
    back.setProperty("apci", 0x3D3);
    back.setProperty("level", 7);
    back.setProperty("key", std::string("********"));
    KeyWrite target;
    EXPECT_ANY_THROW(target.fromPropertyCollection(back));
    EXPECT_EQ(target.getLevel(), 7);
    // A failed load leaves the frame usable: the same target accepts the collection once the key
    // is a number.
    back.setProperty("key", 0x01020304u);
    target.fromPropertyCollection(back);
    EXPECT_EQ(target.getKey(), 0x01020304u);
}

TEST(ManagementFrameTest, ReferenceModeWritesThroughAndKeepsTpci)
{
    Bytes caller{0x43, 0xD5, 0x00, 0x00, 0x10, 0x01};
    PropertyValueRead frame(caller.data(), caller.size(), Buffer::Reference);
    // The upper six bits of octet 0 are not part of the APCI, so 0x43 keeps its 0x40. The APCI is
    // ten bits wide, hence 0x7D5 is cut to 0x3D5 below.
    frame.setAPCI(0x3D6);
    EXPECT_EQ(caller[0], 0x43);
    EXPECT_EQ(caller[1], 0xD6);
    frame.setAPCI(0x7D5);
    EXPECT_EQ(frame.getAPCI(), 0x3D5);
    frame.setObjectIndex(9);
    EXPECT_EQ(caller[2], 9);
}

TEST(ManagementFrameTest, BitFieldsAreReadModifyWrite)
{
    PropertyValueRead frame;
    // The element count is the high nibble of octet 4; the start index takes the low nibble and
    // octet 5. 0x1234 is cut to 0x234, so octet 4 becomes 0x32. A count of 16 needs a fifth bit
    // and wraps to 0.
    frame.setNrOfElem(3);
    frame.setStartIndex(0x1234);
    EXPECT_EQ(frame.get(4), 0x32);
    EXPECT_EQ(frame.get(5), 0x34);
    EXPECT_EQ(frame.getStartIndex(), 0x234);
    EXPECT_EQ(frame.getNrOfElem(), 3);
    frame.setNrOfElem(16);
    EXPECT_EQ(frame.getNrOfElem(), 0);
    frame.setStartIndex(0xABC);
    frame.setNrOfElem(15);
    EXPECT_EQ(frame.get(4), 0xFA);

    frame.setObjectIndex(5);
    frame.setNrOfElem(3);
    // Puts the element count back to its default of 1 but is no full reset: the object index keeps
    // its 5.
    frame.setDefaults();
    EXPECT_EQ(frame.getObjectIndex(), 5);
    EXPECT_EQ(frame.getNrOfElem(), 1);
}

TEST(ManagementFrameTest, TailGrowsAndNeverShrinks)
{
    PropertyValueResponse frame;
    frame.setData(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(frame.getSize(), 9u);
    // Writes over the first two of three data octets and leaves the third, so the old 3 remains
    // behind 7, 8. An empty buffer likewise changes nothing in the size.
    frame.setData(Buffer(Bytes{7, 8}));
    EXPECT_EQ(frame.getSize(), 9u);
    EXPECT_EQ(frame.getData().getVector(), (Bytes{7, 8, 3}));
    frame.setData(Buffer());
    EXPECT_EQ(frame.getSize(), 9u);

    // a view of caller octets that grows owns a copy; the caller's octets stay
    Bytes caller{0x03, 0xD6, 0x01, 0x0E, 0x10, 0x01, 0x00, 0x0C};
    const Bytes before = caller;
    PropertyValueResponse view(caller.data(), caller.size(), Buffer::Reference);
    // Three data octets need 6 + 3 = 9, one more than the caller's eight. From here on, writes to
    // view no longer reach caller.
    view.setData(Buffer(Bytes{0xA, 0xB, 0xC}));
    EXPECT_EQ(caller, before);
    EXPECT_TRUE(view.isOwner());
    EXPECT_EQ(view.getVector(), (Bytes{0x03, 0xD6, 0x01, 0x0E, 0x10, 0x01, 0xA, 0xB, 0xC}));
}

TEST(ManagementFrameTest, ShortFrameDecodesUnreadableFields)
{
    // built by (size, capacity) below the minimum: the defaults need octet 5
    EXPECT_THROW(PropertyValueResponse(5, 16), OutOfBoundsException);
    // Six octets are enough for the defaults; the frame is cut down afterwards. With size 2 just
    // the APCI in octets 0 and 1 is still readable, and decoding marks the other fields with
    // dashes instead of throwing.
    PropertyValueResponse frame(6, 16);
    frame.setSize(2);
    PropertyCollection c;
    frame.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("apci").extract<std::uint16_t>(), 0x3D6);
    EXPECT_EQ(c.getProperty("object_index").toString(), "---");
    EXPECT_EQ(c.getProperty("data").toString(), "---");
}

TEST(ManagementFrameTest, FromPropertyCollectionFailsPartWay)
{
    PropertyValueRead frame;
    frame.setObjectIndex(4);
    PropertyCollection c;
    // The apci is read first, so an empty collection fails before anything in the frame changes.
    EXPECT_THROW(frame.fromPropertyCollection(c), Poco::NotFoundException);
    EXPECT_EQ(frame.getAPCI(), 0x3D5);

    c.setProperty("apci", 0x3D6);
    // Text holding a number is converted. Since apci and object_index come before property_id,
    // both are already stored when 300 is rejected.
    c.setProperty("object_index", std::string("17"));
    c.setProperty("property_id", 300); // out of the 8-bit range
    EXPECT_THROW(frame.fromPropertyCollection(c), Poco::RangeException);
    EXPECT_EQ(frame.getAPCI(), 0x3D6);
    EXPECT_EQ(frame.getObjectIndex(), 17);

    PropertyValueResponse response;
    PropertyCollection r;
    PropertyValueResponse::toPropertyCollection(r, 1, 2, 16, 5, Buffer(Bytes{9}));
    EXPECT_EQ(r.getProperty("nr_of_elem").extract<std::uint8_t>(), 16); // static form: as passed
    // The static form does not supply the apci that loading requires, so it is added by hand.
    r.setProperty("apci", 0x3D6);
    response.fromPropertyCollection(r);
    EXPECT_EQ(response.getNrOfElem(), 0); // the setter masks
    r.setProperty("data", 5);
    EXPECT_THROW(response.fromPropertyCollection(r), Poco::BadCastException);
}

TEST(ManagementFrameTest, AdcChannelSharesOctetOneAndCarriesMetadata)
{
    ADCRead read;
    // The channel has the low six bits of octet 1, the APCI the two above. 0x45 is cut to 5, and
    // 0x80 + 5 gives 0x85; setting APCI 7 then changes the top bits alone.
    read.setChannelNr(0x45);
    EXPECT_EQ(read.get(1), 0x85);
    EXPECT_EQ(read.getChannelNr(), 5);
    EXPECT_EQ(read.getAPCI(), 6);
    read.setAPCI(7);
    EXPECT_EQ(read.get(1), 0xC5);

    // 0xC4 holds channel 4 below the APCI bits, and 0x01, 0x2C is 300. Decoding a frame also
    // attaches the list of channel names as metadata.
    Bytes octets{0x01, 0xC4, 0x0A, 0x01, 0x2C};
    const ADCResponse response(octets.data(), octets.size(), Buffer::Copy);
    PropertyCollection c;
    response.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("channel_nr").extract<std::uint8_t>(), 4);
    EXPECT_EQ(c.getProperty("sum").extract<std::uint16_t>(), 300);
    EXPECT_EQ(c.getPropertyMeta("channel_nr.enum.count", 0).extract<std::int32_t>(), 8);
    EXPECT_EQ(c.getPropertyMeta("channel_nr.enum.4.key", "").toString(), "4 (PEI-Type)");
    EXPECT_EQ(c.getPropertyMeta("channel_nr.enum.7.value", "").toString(), "7");

    PropertyCollection s;
    // The static form neither cuts 200 to six bits nor attaches that metadata.
    ADCRead::toPropertyCollection(s, 200, 1);
    EXPECT_EQ(s.getProperty("channel_nr").extract<std::uint8_t>(), 200);
    EXPECT_FALSE(s.hasPropertyMetaKey("channel_nr.enum.count"));
}
