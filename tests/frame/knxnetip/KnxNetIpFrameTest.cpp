/*
 * Checks the KNXnet/IP datagram as a whole: the six-octet header, the body behind it and the total
 * length that ties them together. One table runs through both the receive check and the frame's
 * own validity. The other tests build frames, change them through views or setBody(), and compare
 * the resulting octets. Changes of the body must keep the total length equal to the frame's size,
 * which cannot exceed 65535.
 */
#include "frame/FrameException.h"
#include "frame/knxnetip/DatagramCheck.h"
#include "frame/knxnetip/KnxNetIpFrame.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::knx::ServiceType;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A valid datagram of 14 octets, with 0x000E as total length in octets 4 and 5. Most rows of the
// table change one octet of it.
const Bytes SearchRequest{0x06, 0x10, 0x02, 0x01, 0x00, 0x0E, 0x08, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x0E, 0x57};

// Works on a copy, so the base datagram stays intact; at() throws if a row names an octet that
// does not exist.
Bytes with(Bytes octets, std::size_t at, std::uint8_t value)
{
    octets.at(at) = value;
    return octets;
}

struct DatagramCase
{
    const char* name;
    Bytes octets;
    DatagramCheck expected;
};

} // namespace

// One table for the receivers' check and the frame's validity: they must never disagree.
TEST(KnxNetIpDatagram, CheckAndValidityAgreeAndNeverThrow)
{
    // One octet too many with the total length still 14, so padding is refused just like a cut
    // datagram.
    Bytes padded = SearchRequest;
    padded.push_back(0x00);
    Bytes cut = SearchRequest;
    cut.pop_back();
    const std::vector<DatagramCase> cases = {
        {"search request", SearchRequest, DatagramCheck::Valid},
        {"protocol version 0x1F", with(SearchRequest, 1, 0x1F), DatagramCheck::Valid},
        {"header only", {0x06, 0x10, 0x02, 0x02, 0x00, 0x06}, DatagramCheck::Valid},
        {"protocol version 0x20", with(SearchRequest, 1, 0x20), DatagramCheck::Version},
        {"protocol version 0x00", with(SearchRequest, 1, 0x00), DatagramCheck::Version},
        {"total length one over the size", with(SearchRequest, 5, 0x0F), DatagramCheck::TotalLength},
        {"total length one under the size", with(SearchRequest, 5, 0x0D), DatagramCheck::TotalLength},
        {"padded datagram", padded, DatagramCheck::TotalLength},
        {"cut datagram", cut, DatagramCheck::TotalLength},
        {"total length 0x0100 more", with(SearchRequest, 4, 0x01), DatagramCheck::TotalLength},
        {"header length 5", with(SearchRequest, 0, 0x05), DatagramCheck::HeaderLength},
        {"header length 8", with(SearchRequest, 0, 0x08), DatagramCheck::HeaderLength},
        {"header length 0", with(SearchRequest, 0, 0x00), DatagramCheck::HeaderLength},
        {"header length past the end", with(SearchRequest, 0, 0xFF), DatagramCheck::HeaderLength},
        {"empty", {}, DatagramCheck::TooShort},
        {"5 octets", {0x06, 0x10, 0x02, 0x01, 0x00}, DatagramCheck::TooShort},
        {"one octet", {0x06}, DatagramCheck::TooShort},
    };
    // In the version octet the high four bits decide: 0x1F passes, 0x20 and 0x00 do not. Only 6 is
    // accepted as header length. Setting octet 4 to 1 makes the total length 0x010E, or 270, which
    // shows that the high octet counts.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = c.octets;
        EXPECT_EQ(checkDatagram(octets.data(), octets.size()), c.expected) << toString(c.expected);
        const KnxNetIpFrame view(octets.data(), octets.size(), Buffer::Reference);
        // The overload for a frame has to reach the same verdict as the one for raw octets.
        EXPECT_EQ(checkDatagram(view), c.expected);
        bool valid = true;
        EXPECT_NO_THROW(valid = view.isValid());
        EXPECT_EQ(valid, c.expected == DatagramCheck::Valid);
        // Neither the checks nor the view may have written to the octets.
        EXPECT_EQ(octets, c.octets);
    }
    // A null pointer is reported as too short, whatever size is given.
    EXPECT_EQ(checkDatagram(nullptr, 14), DatagramCheck::TooShort);
    EXPECT_FALSE(KnxNetIpFrame().isValid());
}

TEST(KnxNetIpFrame, BuiltFromServiceTypeAndBody)
{
    const KnxNetIpFrame empty(ServiceType{0x0202}, Bytes{});
    EXPECT_EQ(empty.getVector(), (Bytes{0x06, 0x10, 0x02, 0x02, 0x00, 0x06}));
    EXPECT_TRUE(empty.isValid());
    // Without a size argument the frame reserves 500 octets beyond its content: 6 + 500 here, 9 +
    // 500 with a body of three.
    EXPECT_EQ(empty.getCapacity(), 506u);
    EXPECT_EQ(empty.getBody().getSize(), 0u);

    const KnxNetIpFrame three(ServiceType{0x0203}, Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(three.getVector(), (Bytes{0x06, 0x10, 0x02, 0x03, 0x00, 0x09, 1, 2, 3}));
    EXPECT_EQ(three.getHeader().getTotalLength(), 9);
    EXPECT_EQ(three.getServiceTypeId(), 0x0203);
    EXPECT_EQ(three.getBody().getVector(), (Bytes{1, 2, 3}));
    EXPECT_EQ(three.getCapacity(), 9u + 500u);

    // A number in place of a body only reserves room: the capacity is 6 + 10 = 16, but the size
    // and the total length stay at 6.
    const KnxNetIpFrame room(ServiceType{0x0422}, 10u);
    EXPECT_EQ(room.getVector(), (Bytes{0x06, 0x10, 0x04, 0x22, 0x00, 0x06}));
    EXPECT_EQ(room.getCapacity(), 16u);
}

TEST(KnxNetIpFrame, BodyAndHeaderAreViewsOfTheFrame)
{
    KnxNetIpFrame frame(SearchRequest);
    KnxNetIpHeader header = frame.getHeader();
    // The header object is returned by value but refers to the frame's octets, so the new type can
    // be read back from the frame.
    header.setServiceTypeId(0x0203);
    EXPECT_EQ(frame.getServiceTypeId(), 0x0203);
    AbstractProtocolFrame body = frame.getBody();
    body.set(0, 0x09);
    EXPECT_EQ(frame.get(6), 0x09);
    EXPECT_EQ(body.getSize(), 8u);
}

TEST(KnxNetIpFrame, SetBodyResizesTheFrame)
{
    KnxNetIpFrame frame(ServiceType{0x0420}, Bytes(10, 0xAB));
    EXPECT_EQ(frame.getSize(), 16u);
    frame.setBody(Bytes{1, 2});
    // The frame shrinks from 16 to 8 octets and the total length follows.
    EXPECT_EQ(frame.getVector(), (Bytes{0x06, 0x10, 0x04, 0x20, 0x00, 0x08, 1, 2}));
    frame.setBody(Bytes{});
    EXPECT_EQ(frame.getVector(), (Bytes{0x06, 0x10, 0x04, 0x20, 0x00, 0x06}));

    frame.setBody(Bytes(12, 0xCD));
    // Drops the body and resets the total length to 6, but keeps the service type 0x0420.
    frame.setDefaults();
    EXPECT_EQ(frame.getVector(), (Bytes{0x06, 0x10, 0x04, 0x20, 0x00, 0x06}));
    EXPECT_TRUE(frame.isValid());
}

TEST(KnxNetIpFrame, TotalLengthAbove65535IsRefusedBeforeAnyWrite)
{
    KnxNetIpFrame frame(ServiceType{0x0420}, Bytes{1});
    const Bytes before = frame.getVector();
    try
    {
        // 6 + 65530 = 65536, one more than the 16-bit total length can hold.
        frame.setBody(Bytes(65530, 0));
        // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "oversized body accepted";
    }
    catch (const Poco::RangeException& e)
    {
        EXPECT_EQ(e.message(), "The body length is to large.");
    }
    EXPECT_EQ(frame.getVector(), before);
    EXPECT_THROW(KnxNetIpFrame(ServiceType{0x0420}, Bytes(65530, 0)), Poco::RangeException);
    EXPECT_THROW(KnxNetIpFrame(ServiceType{0x0420}, Buffer(Bytes(65530, 0))), Poco::RangeException);

    // The largest body that fits: 6 + 65529 = 65535.
    frame.setBody(Bytes(65529, 0));
    EXPECT_EQ(frame.getSize(), 65535u);
    EXPECT_EQ(frame.getHeader().getTotalLength(), 65535);
    EXPECT_TRUE(frame.isValid());
}

TEST(KnxNetIpFrame, HeaderAndBodyOfAFrameTooShortForThem)
{
    EXPECT_THROW(KnxNetIpFrame().getHeader(), OutOfBoundsException);
    // A header length of 5 is smaller than a header, a different error from the length of 8 below,
    // which runs past the six octets present.
    EXPECT_THROW(KnxNetIpFrame(Bytes{0x05, 0x10, 0x02, 0x01, 0x00, 0x05}).getHeader(), BufferTooSmallException);
    EXPECT_THROW(KnxNetIpFrame(Bytes{0x08, 0x10, 0x02, 0x01, 0x00, 0x06}).getHeader(), OutOfBoundsException);
    // The body would start at octet 8, behind the end of the frame.
    EXPECT_THROW(KnxNetIpFrame(Bytes{0x08, 0x10, 0x02, 0x01, 0x00, 0x06}).getBody(), OutOfBoundsException);
    EXPECT_THROW(KnxNetIpFrame(Bytes{0x08, 0x10}).setBody(Bytes{1}), OutOfBoundsException);
    EXPECT_THROW(KnxNetIpFrame().setDefaults(), OutOfBoundsException);
}

TEST(KnxNetIpFrame, HeaderDefaultsKeepTheServiceType)
{
    EXPECT_EQ(KnxNetIpHeader().getVector(), (Bytes{0x06, 0x10, 0x00, 0x00, 0x00, 0x06}));
    Bytes octets{0x00, 0x00, 0x02, 0x05, 0x00, 0x1A};
    KnxNetIpHeader header(octets.data(), octets.size(), Buffer::Reference);
    header.setDefaults();
    // Length, version and total length are rewritten, 0x001A becoming 6, while the service type
    // 0x0205 in between is kept.
    EXPECT_EQ(octets, (Bytes{0x06, 0x10, 0x02, 0x05, 0x00, 0x06}));
    EXPECT_THROW(KnxNetIpHeader(octets.data(), 5, Buffer::Copy), BufferTooSmallException);
}
