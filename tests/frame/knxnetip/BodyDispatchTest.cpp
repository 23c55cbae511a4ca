/*
 * Checks how a KNXnet/IP frame picks a class for its body from the service type, and how header
 * and body appear when the frame is decoded into properties. The dispatch tests build a datagram,
 * ask for the polymorphic body and compare its dynamic type, address and size, capturing the
 * frame's logger to see whether a warning was written. The property tests compare whole key lists,
 * then single values. The two paths treat bad input differently: getBodyPolymorphic() throws,
 * while toPropertyCollection() puts a placeholder where the part would be. Key octets of a carried
 * telegram are blanked in the decoded data only.
 */
#include "frame/FrameException.h"
#include "frame/knxnetip/Frame.h"
#include "frame/knxnetip/Hpai.h"
#include "support/CollectionKeys.h"
#include "support/FrameConformance.h"
#include "support/LogCapture.h"
#include "support/SampleOctets.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <typeindex>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::EndpointHpai;
using tarvo::test::LogCapture;
using tarvo::utility::PropertyCollection;

namespace {

// The captures below attach to this logger by name, so it has to match the one the frame logs to.
const std::string FrameLogger = "tarvo.frame.knxnetip.Frame";

/// A datagram of the service type around the body.
Bytes datagram(std::uint16_t type, const Bytes& body)
{
    // The frame's constructor writes the six header octets, including the total length, so the
    // body starts at datagram octet 6.
    return KnxNetIpFrame(tarvo::knx::ServiceType{type}, body).getVector();
}

std::vector<std::string> sorted(std::vector<std::string> keys)
{
    // Takes the list by value, so the caller's order stays as it was. Sorting lets lists be joined
    // in whatever order is handy before they are compared.
    std::sort(keys.begin(), keys.end());
    return keys;
}


/// A TUNNELLING_REQUEST carrying an L_Data.req with an A_Key_Write of the key 12 34 56 78
/// (datagram octets 22 to 25).
const Bytes KeyWriteRequest = tarvo::test::hex("06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 "
                                               "12 34 56 78");

} // namespace

TEST(KnxNetIpBodyDispatch, EveryServiceTypeOfTheTableGivesItsBodyClassOverTheFrame)
{
    struct Case
    {
        std::uint16_t type;
        std::size_t bodySize;
        std::type_index body;
    };
    // The sizes are large enough for each class to accept the body. For Hpai and SecureWrapperBody
    // they are the exact minimum: one octet less, 7 or 31, is refused in the test of short bodies.
    const std::vector<Case> cases = {
        {0x0201, 8, typeid(Hpai)},
        {0x0202, 70, typeid(SearchResponseBody)},
        {0x0203, 8, typeid(Hpai)},
        {0x0204, 62, typeid(DescriptionResponseBody)},
        {0x020B, 8, typeid(ExtendedSearchRequestBody)},
        {0x020C, 8, typeid(ExtendedSearchResponseBody)},
        {0x0950, 32, typeid(SecureWrapperBody)},
        {0x0951, 2, typeid(SessionRequestBody)}, // the session bodies without a minimum take any length
        {0x0952, 2, typeid(SessionResponseBody)},
        {0x0953, 18, typeid(SessionAuthenticateBody)},
        {0x0954, 2, typeid(SessionStatusBody)},
        {0x0955, 30, typeid(TimerNotifyBody)},
    };
    LogCapture log({FrameLogger}, Poco::Message::PRIO_WARNING);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        Bytes body(c.bodySize, 0);
        body[0] = 8; // a length that every structured body's walk can take
        const KnxNetIpFrame frame(datagram(c.type, body));
        const std::shared_ptr<AbstractProtocolFrame> typed = frame.getBodyPolymorphic();
        // An ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(typed, nullptr);
        // typeid on a reference to a polymorphic class gives the dynamic type, which is what the
        // table lists.
        const AbstractProtocolFrame& object = *typed;
        EXPECT_EQ(std::type_index(typeid(object)), c.body);
        EXPECT_EQ(typed->getPointer(), frame.getPointer() + 6); // a view: nothing is copied
        EXPECT_EQ(typed->getSize(), c.bodySize);
    }
    // Checked once after the loop: none of the listed service types may cause a warning.
    EXPECT_TRUE(log.texts().empty());
}

TEST(KnxNetIpBodyDispatch, TypedBodyWritesTheFramesOctets)
{
    // The body is 8 octets of HPAI, 54 zero octets and an empty families DIB of 2, which is 64
    // octets.
    KnxNetIpFrame frame(datagram(0x0202, concat({EndpointHpai, Bytes(54, 0), {0x02, 0x02}})));
    const auto body = std::dynamic_pointer_cast<SearchResponseBody>(frame.getBodyPolymorphic());
    ASSERT_NE(body, nullptr);
    // The port is at octets 6 and 7 of the HPAI, so behind the header it is at 12 and 13 of the
    // frame. Finding it there proves that the typed body writes through to the frame.
    body->getControlEndpoint().setPortNumber(0x1234);
    EXPECT_EQ(frame.getVector(12, 2), (Bytes{0x12, 0x34}));
}

TEST(KnxNetIpBodyDispatch, OtherServiceTypesAreLoggedAndGiveAPlainBody)
{
    const KnxNetIpFrame frame(KeyWriteRequest);
    {
        // The capture is limited to this block, so it is gone before the second one sets another
        // level on the same logger.
        LogCapture log({FrameLogger}, Poco::Message::PRIO_WARNING);
        const auto body = frame.getBodyPolymorphic();
        const AbstractProtocolFrame& object = *body;
        EXPECT_EQ(std::type_index(typeid(object)), std::type_index(typeid(AbstractProtocolFrame)));
        EXPECT_EQ(body->getVector(), frame.getVector(6));
        ASSERT_EQ(log.texts().size(), 1u);
        // The type is logged in decimal: 1056 is 0x0420.
        EXPECT_EQ(log.texts().front(), "Unsupported service type 1056");
        EXPECT_EQ(log.channel().messages().front().getPriority(), Poco::Message::PRIO_WARNING);
    }
    {
        LogCapture quiet({FrameLogger}, Poco::Message::PRIO_ERROR);
        // The result is dropped on purpose; the call is made for its log output, which at error
        // level must not contain the warning.
        frame.getBodyPolymorphic();
        EXPECT_TRUE(quiet.texts().empty());
    }
}

TEST(KnxNetIpBodyDispatch, BodiesBelowTheirMinimumAndBadHeadersThrow)
{
    // 31 octets are one short of the secure wrapper's minimum of 32.
    EXPECT_THROW(KnxNetIpFrame(datagram(0x0950, Bytes(31, 0))).getBodyPolymorphic(), BufferTooSmallException);
    // Seven octets of value 8: the structure claims eight octets and the body has one fewer.
    EXPECT_THROW(KnxNetIpFrame(datagram(0x0201, Bytes(7, 8))).getBodyPolymorphic(), BufferTooSmallException);
    // The header length of 5 is below the six octets of a header, so the call fails before a body
    // class matters.
    EXPECT_THROW(KnxNetIpFrame(Bytes{0x05, 0x10, 0x02, 0x01, 0x00, 0x05}).getBodyPolymorphic(),
                 BufferTooSmallException);
    EXPECT_THROW(KnxNetIpFrame().getBodyPolymorphic(), OutOfBoundsException);
}

TEST(KnxNetIpFrameProperties, HeaderAndBodyUnderTheirPrefixes)
{
    // A readable header gives these eight keys. When it cannot be read, the single key "header"
    // takes their place.
    const std::vector<std::string> header = {"header.frame.data",     "header.frame.size",       "header.frame.protocol",
                                             "header.frame.name",     "header.header_length",    "header.protocol_version",
                                             "header.service_type_id", "header.total_length"};
    const std::vector<std::string> frameKeys = {"frame.data", "frame.size", "frame.protocol", "frame.name"};
    // The frame's keys, then the parts' keys.
    auto keys = [&frameKeys](std::vector<std::string> parts) {
        parts.insert(parts.end(), frameKeys.begin(), frameKeys.end());
        return parts;
    };
    // Expected keys for a frame whose header is readable: the given body keys, the header's and
    // the frame's own, sorted for the comparison.
    auto with = [&header, &keys](std::vector<std::string> body) {
        body.insert(body.end(), header.begin(), header.end());
        return sorted(keys(body));
    };

    struct Case
    {
        const char* name;
        Bytes octets;
        std::vector<std::string> keys;
    };
    // A body appears in one of three forms: a typed body with its fields, a plain body with only
    // data and size, or the bare key "body" when it is unreadable. The secure wrapper of 20 octets
    // takes the last form, below its minimum of 32, while its header still decodes.
    const std::vector<Case> cases = {
        {"description request", datagram(0x0203, EndpointHpai),
         with({"body.frame.data", "body.frame.size", "body.frame.protocol", "body.frame.name", "body.structure_length",
               "body.host_protocol_code", "body.ip_address", "body.port_number"})},
        {"session status", datagram(0x0954, {0x02, 0x00}),
         with({"body.frame.data", "body.frame.size", "body.frame.protocol", "body.frame.name", "body.status"})},
        {"session request: the buffer's form", datagram(0x0951, Bytes{0x08, 0x02}),
         with({"body.frame.data", "body.frame.size"})},
        {"tunnelling request: a plain body", KeyWriteRequest, with({"body.frame.data", "body.frame.size"})},
        {"short secure wrapper", datagram(0x0950, Bytes(20, 0)), with({"body"})},
        {"header length 5", {0x05, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, 0, 0, 0, 0, 0, 0},
         sorted(keys({"header", "body"}))},
        {"empty frame", {}, sorted(keys({"header", "body"}))},
    };
    LogCapture log({FrameLogger}, Poco::Message::PRIO_ERROR);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KnxNetIpFrame frame(c.octets);
        PropertyCollection collection;
        // Must hold even for the empty frame and the short wrapper, for which getBodyPolymorphic()
        // throws.
        ASSERT_NO_THROW(frame.toPropertyCollection(collection));
        EXPECT_EQ(tarvo::test::keysOf(collection), c.keys);
        EXPECT_EQ(collection.getProperty("frame.name").toString(), "KnxNetIpFrame");
        EXPECT_EQ(collection.getProperty("frame.protocol").toString(), "knxnetip");
        EXPECT_EQ(collection.getProperty("frame.size").extract<std::uint64_t>(), c.octets.size());
        for (const char* part : {"header", "body"})
        {
            // The bare key exists only for an unreadable part; a readable one has only keys with
            // its prefix.
            if (collection.hasPropertyKey(part))
            {
                EXPECT_EQ(collection.getProperty(part).toString(), "---");
            }
        }
    }
}

TEST(KnxNetIpFrameProperties, UnreadablePartsFollowTheFrameKeys)
{
    const KnxNetIpFrame frame(Bytes{0x05, 0x10, 0x02, 0x03, 0x00, 0x0E, 0x08, 0x01, 0, 0, 0, 0, 0, 0});
    PropertyCollection c;
    // This list is not sorted: it checks the order in which the keys are written, with both
    // placeholders last.
    EXPECT_EQ(tarvo::test::decodedKeys(frame, c),
              (std::vector<std::string>{"frame.data", "frame.size", "frame.protocol", "frame.name", "header", "body"}));
}

TEST(KnxNetIpFrameProperties, DescriptionRequestValues)
{
    const KnxNetIpFrame frame(concat({{0x06, 0x10, 0x02, 0x03, 0x00, 0x0E}, EndpointHpai}));
    PropertyCollection c;
    frame.toPropertyCollection(c);
    // 515 is 0x0203, the service type octets read with the high octet first.
    EXPECT_EQ(c.getProperty("header.service_type_id").extract<std::uint16_t>(), 515);
    EXPECT_EQ(c.getProperty("header.frame.name").toString(), "KnxNetIpHeader");
    EXPECT_EQ(c.getProperty("body.frame.name").toString(), "Hpai");
    EXPECT_EQ(c.getProperty("body.ip_address").extract<std::uint32_t>(), 0xC0A8010Au);
    EXPECT_EQ(c.getProperty("body.port_number").extract<std::uint16_t>(), 3671);
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(), frame.getVector());
    EXPECT_EQ(c.getProperty("body.frame.data").extract<Bytes>(), EndpointHpai);
}

TEST(KnxNetIpFrameProperties, KeyMaterialOfACarriedTelegramReadsAsZero)
{
    LogCapture log({FrameLogger}, Poco::Message::PRIO_ERROR);
    const KnxNetIpFrame frame(KeyWriteRequest);
    PropertyCollection c;
    frame.toPropertyCollection(c);
    Bytes expected = KeyWriteRequest;
    // Octets 22 to 25 hold the key, and the telegram ends with them.
    std::fill(expected.begin() + 22, expected.end(), 0);
    EXPECT_EQ(c.getProperty("frame.data").extract<Bytes>(), expected);
    // The body has its own copy of the data, which must be blanked as well. There the key starts
    // at 22 - 6 = 16.
    EXPECT_EQ(c.getProperty("body.frame.data").extract<Bytes>(), Bytes(expected.begin() + 6, expected.end()));
    EXPECT_EQ(frame.getVector(), KeyWriteRequest); // the frame itself keeps its octets
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), KeyWriteRequest.size());

    // The same telegram in a group value write has nothing to hide.
    Bytes group = KeyWriteRequest;
    // Octets 19 and 20 carry the service of the telegram. Only they change, and the last four
    // octets then appear in clear, so the blanking depends on the decoded service and not on a
    // position.
    group[19] = 0x00;
    group[20] = 0x80;
    PropertyCollection plain;
    KnxNetIpFrame(group).toPropertyCollection(plain);
    EXPECT_EQ(plain.getProperty("frame.data").extract<Bytes>(), group);
}
