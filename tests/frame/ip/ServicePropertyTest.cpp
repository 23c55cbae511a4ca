/*
 * Checks the property form of IP service frames: which keys toPropertyCollection() writes, with
 * which value types, and what appears when a part cannot be read. Most tests send octets through
 * decoded(), which lets Frame choose the class; malformed headers are given to a frame class
 * directly, because Frame would throw on them. Key sets are compared whole, so an additional key
 * fails as surely as a missing one. The later tests cover requests that carry a cEMI message,
 * whose entries are merged into the form, and the zeroing of key material in every octet value.
 */
#include "frame/Buffer.h"
#include "frame/ip/Frame.h"
#include "frame/ip/ServiceFrames.h"
#include "frame/knx/CemiDispatch.h"
#include "support/CollectionKeys.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo::frame;
using namespace tarvo::frame::ip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::hex;
using tarvo::utility::PropertyCollection;

namespace {

using Keys = std::vector<std::string>;

// Takes its list by value, so the shared constants stay unchanged. The expected lists are put
// together group by group and need this ordering before they can be compared with keysOf().
Keys sorted(Keys keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

/// The property form of the typed service frame that the octets make (viewed, as the frame
/// decoder makes it).
PropertyCollection decoded(Bytes octets)
{
    // The frame views the parameter, and both end with this function, so the collection must hold
    // copies of what it shows. Octets with a header that Frame refuses make this line throw.
    const Frame frame(octets.data(), octets.size(), false);
    PropertyCollection c;
    frame.getServiceFrame()->toPropertyCollection(c);
    return c;
}

// extract() converts nothing: it throws unless the stored value is exactly a Bytes, so each use
// checks the type too.
Bytes bytesOf(const PropertyCollection& c, const std::string& key)
{
    return c.getProperty(key).extract<Bytes>();
}

// The header is a frame within the frame, so it brings four frame keys of its own under the
// prefix, beside its four fields.
const Keys HeaderKeys{"header.frame.data",   "header.frame.size", "header.frame.protocol", "header.frame.name",
                      "header.header_size", "header.version",    "header.service_type",   "header.total_length"};
const Keys FrameKeys{"frame.data", "frame.size", "frame.protocol", "frame.name"};

/// An L_Data.ind from 1.1.1 to 1/1/1 with a relative timestamp, A_GroupValue_Write of 1.
const Bytes GroupWrite = hex("29 04 04 02 01 02 BC E0 11 01 09 01 01 00 81");

/// A TUNNELLING_REQUEST carrying an L_Data.req with an A_Key_Write of the key 12 34 56 78
/// (datagram octets 22 to 25).
const Bytes KeyWriteRequest = hex("06 10 04 20 00 1A 04 01 00 00 11 00 B0 60 11 01 11 05 06 43 D3 01 12 34 56 78");

/// True when any octet-vector value of the collection holds the key's octets one after another.
bool showsKey(const PropertyCollection& c)
{
    // Looks at octet vectors only and skips values of other types, so a key rendered as text needs
    // a separate search. A key split over two values would not be found either.
    const Bytes key{0x12, 0x34, 0x56, 0x78};
    for (const std::string& name : tarvo::test::keysOf(c))
    {
        const Poco::Dynamic::Var value = c.getProperty(name);
        if (value.type() != typeid(Bytes))
            continue;
        const Bytes& octets = value.extract<Bytes>();
        if (std::search(octets.begin(), octets.end(), key.begin(), key.end()) != octets.end())
            return true;
    }
    return false;
}

} // namespace

// Service type 0x0530 has no class of its own here, so the body stays uninterpreted: it appears
// within frame.data but adds no keys. The two protocol entries differ on purpose, KNXnet/IP for
// the frame and ip for its header structure.
TEST(IpServiceFrameProperties, PlainServiceFrameShowsItsHeaderOnly)
{
    const Bytes routing = concat({hex("06 10 05 30 00 15"), GroupWrite});
    const PropertyCollection c = decoded(routing);
    Keys expected = FrameKeys;
    expected.insert(expected.end(), HeaderKeys.begin(), HeaderKeys.end());
    EXPECT_EQ(tarvo::test::keysOf(c), sorted(expected));
    EXPECT_EQ(c.getProperty("frame.name").toString(), "ServiceFrame");
    EXPECT_EQ(c.getProperty("frame.protocol").toString(), "KNXnet/IP");
    EXPECT_EQ(c.getProperty("header.frame.protocol").toString(), "ip");
    EXPECT_EQ(c.getProperty("header.frame.name").toString(), "IPHeader");
    EXPECT_EQ(c.getProperty("header.service_type").extract<std::uint16_t>(), 0x0530);
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), routing.size());
    EXPECT_EQ(bytesOf(c, "frame.data"), routing);

    // A header that cannot be read: the frame keys, then "header" "---".
    Bytes five = hex("05 10 05 30 00 06");
    PropertyCollection bad;
    // Built directly because Frame would refuse a header size of 5. The single key "header" then
    // stands in place of the eight prefixed ones.
    ServiceFrame(five.data(), five.size(), false).toPropertyCollection(bad);
    EXPECT_EQ(tarvo::test::keysOf(bad), sorted({"frame.data", "frame.size", "frame.protocol", "frame.name", "header"}));
    EXPECT_EQ(bad.getProperty("header").toString(), "---");
}

// Compares the complete key set of twelve service types. The two requests that carry a cEMI
// message are left to a test of their own, since their keys also depend on that message.
TEST(IpServiceFrameProperties, EntriesOfEachServiceFrame)
{
    const Bytes endpoint = hex("08 01 C0 A8 01 0A 0E 57");
    const Bytes device = concat({{0x36, 0x01}, Bytes(52, 0)});
    const Bytes families = hex("04 02 02 01");
    struct Case
    {
        // Serves both as the trace text and as the expected frame.name, so it must match the class
        // name exactly.
        const char* name;
        Bytes octets;
        Keys prefixes; // the entries joined from a structure
        Keys plain;    // the entries of a value of their own
    };
    // The high length octet is fixed at 0, which holds for totals up to 255. The longest case, the
    // search response, has 6 + 8 + 54 + 4 = 72 octets.
    auto with = [](std::uint16_t type, const Bytes& body) {
        const std::size_t total = 6 + body.size();
        return concat({{0x06, 0x10, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0x00,
                        static_cast<std::uint8_t>(total)},
                       body});
    };
    const std::vector<Case> cases = {
        {"SearchRequest", with(0x0201, endpoint), {"discovery_endpoint"}, {}},
        {"SearchResponse",
         with(0x0202, concat({endpoint, device, families})),
         {"control_endpoint", "device_hardware", "supported_service_families"},
         {}},
        {"DescriptionRequest", with(0x0203, endpoint), {"discovery_endpoint"}, {}},
        {"DescriptionResponse",
         with(0x0204, concat({device, families})),
         {"device_hardware", "supported_service_families"},
         {"other_device_information"}},
        {"ConnectRequest",
         with(0x0205, concat({endpoint, endpoint, hex("04 04 02 00")})),
         {"control_endpoint", "data_endpoint", "connection_request_information"},
         {}},
        {"ConnectResponse",
         with(0x0206, concat({hex("15 00"), endpoint, hex("04 04 11 0A")})),
         {"data_endpoint", "connection_response_data_block"},
         {"communication_channel_id", "status"}},
        {"ConnectionStateRequest", with(0x0207, concat({hex("15 00"), endpoint})), {"control_endpoint"},
         {"communication_channel_id"}},
        {"ConnectionStateResponse", with(0x0208, hex("15 21")), {}, {"communication_channel_id", "status"}},
        {"DisconnectRequest", with(0x0209, concat({hex("15 00"), endpoint})), {"control_endpoint"},
         {"communication_channel_id"}},
        {"DisconnectResponse", with(0x020A, hex("15 00")), {}, {"communication_channel_id", "status"}},
        {"DeviceConfigurationAck", with(0x0311, hex("04 15 09 00")), {"connection_header"}, {}},
        {"TunnellingAck", with(0x0421, hex("04 15 09 00")), {"connection_header"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PropertyCollection form = decoded(c.octets);
        Keys expected = FrameKeys;
        expected.insert(expected.end(), HeaderKeys.begin(), HeaderKeys.end());
        expected.insert(expected.end(), c.plain.begin(), c.plain.end());
        for (const std::string& prefix : c.prefixes)
        {
            // These keys come from the form under test, so the final comparison cannot tell
            // whether a structure has the right fields, only that no key lies outside the expected
            // groups. The minimum of five, four frame keys and one field, catches a structure that
            // is missing.
            const Keys structure = tarvo::test::keysOf(form, prefix + ".");
            EXPECT_GE(structure.size(), 5u) << prefix; // its frame keys and its fields
            EXPECT_EQ(form.getProperty(prefix + ".frame.protocol").toString(), "ip");
            expected.insert(expected.end(), structure.begin(), structure.end());
        }
        EXPECT_EQ(tarvo::test::keysOf(form), sorted(expected));
        EXPECT_EQ(form.getProperty("frame.name").toString(), c.name);
    }

    const PropertyCollection response = decoded(with(0x0208, hex("15 21")));
    // A channel that is an entry of its own is stored as a signed 32-bit integer, while the one
    // within a connection header is an 8-bit value. That is why convert() is used here and
    // extract<std::uint8_t>() for the header's.
    EXPECT_EQ(response.getProperty("communication_channel_id").type(), typeid(std::int32_t));
    EXPECT_EQ(response.getProperty("communication_channel_id").convert<int>(), 0x15);
    EXPECT_EQ(response.getProperty("status").convert<int>(), 0x21);
    const PropertyCollection connect = decoded(with(0x0205, concat({endpoint, endpoint, hex("04 04 02 00")})));
    EXPECT_EQ(connect.getProperty("data_endpoint.frame.name").toString(), "HPAI");
    // The data entry leaves out the structure's length and type octets: of the endpoint's 8 octets
    // 6 remain, and of the cri 04 04 02 00 only 02 00.
    EXPECT_EQ(bytesOf(connect, "data_endpoint.data"), hex("C0 A8 01 0A 0E 57"));
    EXPECT_EQ(connect.getProperty("connection_request_information.frame.name").toString(), "CRI");
    EXPECT_EQ(bytesOf(connect, "connection_request_information.data"), hex("02 00"));
}

// Falling back works entry by entry: an unreadable part becomes one "---" under its bare name, and
// the parts that can be read keep their values.
TEST(IpServiceFrameProperties, EntriesThatCannotBeReadShowDashes)
{
    // A description response always ends with its fixed text, also where nothing can be read.
    Bytes bare = hex("06 10 02 04 00 06");
    PropertyCollection description;
    DescriptionResponse(bare.data(), bare.size(), false).toPropertyCollection(description);
    EXPECT_EQ(description.getProperty("device_hardware").toString(), "---");
    EXPECT_EQ(description.getProperty("supported_service_families").toString(), "---");
    EXPECT_EQ(description.getProperty("other_device_information").toString(), "Not Supported");

    // A connect response cut behind its header: every entry falls back, nothing throws.
    Bytes cut = hex("06 10 02 06 00 06");
    PropertyCollection connect;
    EXPECT_NO_THROW(ConnectResponse(cut.data(), cut.size(), false).toPropertyCollection(connect));
    for (const char* key : {"communication_channel_id", "status", "data_endpoint", "connection_response_data_block"})
        EXPECT_EQ(connect.getProperty(key).toString(), "---") << key;
    // The 6 header octets are complete, so the header is still shown in full.
    EXPECT_EQ(connect.getProperty("header.service_type").extract<std::uint16_t>(), 0x0206);

    // A CRD whose length reaches past the end: the CRD alone falls back.
    Bytes longCrd = hex("06 10 02 06 00 14 15 00 08 01 C0 A8 01 0A 0E 57 09 04 11 0A");
    // The block starts at octet 16 and claims 9 octets, which would end at 25 in a datagram of 20.
    // Creation does not look that far, so decoded() accepts it.
    const PropertyCollection partly = decoded(longCrd);
    EXPECT_EQ(partly.getProperty("connection_response_data_block").toString(), "---");
    EXPECT_EQ(partly.getProperty("data_endpoint.host_protocol_code").extract<std::uint8_t>(), 1);
}

// The datagram has 6 header octets, 4 of connection header and 15 of message, together 25 or 0x19.
// The message's raw octets go under the prefix "data.", while its decoded entries stand at the top
// level.
TEST(IpServiceFrameProperties, TunnellingRequestShowsTheCarriedCemiMessage)
{
    const Bytes octets = concat({hex("06 10 04 20 00 19 04 15 09 00"), GroupWrite});
    const PropertyCollection c = decoded(octets);
    EXPECT_EQ(c.getProperty("frame.protocol").toString(), "KNXnet/IP");
    EXPECT_EQ(c.getProperty("frame.name").toString(), "TunnellingRequest");
    EXPECT_EQ(bytesOf(c, "frame.data"), octets);
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), octets.size());
    EXPECT_EQ(c.getProperty("connection_header.communication_channel_id").extract<std::uint8_t>(), 0x15);
    EXPECT_EQ(c.getProperty("connection_header.sequence_counter").extract<std::uint8_t>(), 9);
    EXPECT_EQ(bytesOf(c, "data.frame.data"), GroupWrite);
    EXPECT_EQ(c.getProperty("data.frame.size").extract<std::uint64_t>(), GroupWrite.size());

    // Every key the cEMI dispatch writes for the message stands unprefixed, its metadata too;
    // only the four frame keys describe the KNXnet/IP frame.
    PropertyCollection cemi;
    // Decodes the same message by itself to obtain the expected entries, so this test needs no
    // list of cEMI keys.
    tarvo::frame::knx::toPropertyCollection(cemi, Buffer(GroupWrite));
    // Makes sure that the message really was decoded; otherwise the loop below could pass with
    // hardly anything to compare.
    ASSERT_TRUE(cemi.hasPropertyKey("message_code"));
    for (const std::string& key : tarvo::test::keysOf(cemi))
    {
        // Both decoders write these keys, and in the merged form they must keep the outer frame's
        // values, so they are bound to differ.
        if (key.rfind("frame.", 0) == 0)
            continue;
        ASSERT_TRUE(c.hasPropertyKey(key)) << key;
        EXPECT_EQ(c.getProperty(key).toString(), cemi.getProperty(key).toString()) << key;
    }
    // Without this check, an empty map would let the following loop pass without testing anything.
    EXPECT_FALSE(cemi.getMetaMap().empty());
    for (const auto& [key, value] : cemi.getMetaMap())
        EXPECT_TRUE(c.hasPropertyMetaKey(key)) << key;
    // The source octets 11 01 are read high octet first.
    EXPECT_EQ(c.getProperty("source").extract<std::uint16_t>(), 0x1101);

    // The same through a device configuration request.
    const Bytes configuration = concat({hex("06 10 03 10 00 11 04 15 09 00"), hex("FC 00 0B 01 35 10 01")});
    const PropertyCollection property = decoded(configuration);
    EXPECT_EQ(property.getProperty("frame.name").toString(), "DeviceConfigurationRequest");
    EXPECT_EQ(property.getProperty("message_code").extract<std::uint8_t>(), 0xFC);
    EXPECT_EQ(property.getProperty("frame.protocol").toString(), "KNXnet/IP");
}

// A message that is absent, too short or out of reach must not spoil the rest of the form. The
// frame keys remain and no message_code appears.
TEST(IpServiceFrameProperties, ARequestWithoutAReadableCemiMessageDecodesAll)
{
    struct Case
    {
        const char* name;
        Bytes octets;
    };
    // The order matters, because the checks after the loop pick cases by index. The first ends
    // right behind the connection header, the second leaves 3 octets for the message, and the
    // third claims a connection header up to octet 14 in a datagram of 10.
    const std::vector<Case> cases = {
        {"no cEMI message", hex("06 10 04 20 00 0A 04 15 09 00")},
        {"a property confirmation too short for its view", hex("06 10 04 20 00 0D 04 15 09 00 FB 00 0B")},
        {"a connection header reaching past the end", hex("06 10 04 20 00 0A 08 15 09 00")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = c.octets;
        TunnellingRequest request(octets.data(), octets.size(), false);
        PropertyCollection form;
        EXPECT_NO_THROW(request.toPropertyCollection(form));
        EXPECT_FALSE(form.hasPropertyKey("message_code"));
        EXPECT_EQ(bytesOf(form, "frame.data"), c.octets);
        EXPECT_EQ(form.getProperty("frame.name").toString(), "TunnellingRequest");
    }
    // An empty message still counts as readable data: it gives an empty vector and size 0, not
    // "---".
    const PropertyCollection empty = decoded(cases[0].octets);
    EXPECT_EQ(bytesOf(empty, "data.frame.data"), Bytes());
    EXPECT_EQ(empty.getProperty("data.frame.size").extract<std::uint64_t>(), 0u);
    const PropertyCollection cut = decoded(cases[1].octets);
    EXPECT_EQ(bytesOf(cut, "data.frame.data"), hex("FB 00 0B"));
    // Where the message starts depends on the connection header's length, so when that header
    // cannot be read the data falls back along with it.
    const PropertyCollection past = decoded(cases[2].octets);
    EXPECT_EQ(past.getProperty("connection_header").toString(), "---");
    EXPECT_EQ(past.getProperty("data").toString(), "---");
}

// The same key octets can surface in several values, such as frame.data and data.frame.data, so
// the test checks the exact zeroed octets first and then searches the whole collection.
TEST(IpServiceFrameProperties, KeyMaterialOfTheCarriedMessageReadsAsZero)
{
    const PropertyCollection c = decoded(KeyWriteRequest);
    Bytes expected = KeyWriteRequest;
    // Only the four key octets are zeroed. Everything before them, including the octet 01 at index
    // 21, must stay as sent, and the size does not change.
    std::fill(expected.begin() + 22, expected.end(), 0);
    EXPECT_EQ(bytesOf(c, "frame.data"), expected);
    // The message begins at 10, behind 6 header and 4 connection header octets, so its key lies 12
    // octets into it.
    EXPECT_EQ(bytesOf(c, "data.frame.data"), Bytes(expected.begin() + 10, expected.end()));
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), KeyWriteRequest.size());
    EXPECT_FALSE(showsKey(c));
    // Covers what showsKey() skips: values that are text, or that print the octets as hex.
    for (const std::string& key : tarvo::test::keysOf(c))
        EXPECT_EQ(c.getProperty(key).toString().find("12 34 56 78"), std::string::npos) << key;

    // Also where the header is not the usual 6 octets long, and in a plain frame's form.
    Bytes eight = concat({hex("08 10 04 20 00 1C 00 00"), Bytes(KeyWriteRequest.begin() + 6, KeyWriteRequest.end())});
    // With an 8-octet header the message begins at 12 and the key at 24 instead of 22, so the
    // place to zero must be derived from the stated header size.
    PropertyCollection odd;
    TunnellingRequest(eight.data(), eight.size(), false).toPropertyCollection(odd);
    EXPECT_FALSE(showsKey(odd));
    Bytes routing = concat({hex("06 10 05 30 00 16"), Bytes(KeyWriteRequest.begin() + 10, KeyWriteRequest.end())});
    PropertyCollection plain;
    // In this frame the message follows the header directly, which puts the key at octet 18. The
    // class does not decode the message, yet its frame.data must be zeroed as well.
    ServiceFrame(routing.data(), routing.size(), false).toPropertyCollection(plain);
    EXPECT_FALSE(showsKey(plain));

    // The same telegram in a group value write has nothing to hide.
    Bytes group = KeyWriteRequest;
    // Octets 19 and 20 hold the application service. Changing 43 D3 to 00 80 turns the key write
    // into a group value write, so the same last four octets are ordinary data and must be shown
    // unchanged.
    group[19] = 0x00;
    group[20] = 0x80;
    EXPECT_EQ(bytesOf(decoded(group), "frame.data"), group);
}
