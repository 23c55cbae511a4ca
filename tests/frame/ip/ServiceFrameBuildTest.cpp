/*
 * Builds IP service frames and compares them octet for octet: defaults, construction from
 * structures, setters, size limits and reading access. A frame is a six-octet header with a total
 * length, followed by structures that start with their own length octet. The place of a later
 * structure is therefore found by walking over the earlier ones, so structures have to be set from
 * front to back. Frames either own their octets or refer to the caller's, and several tests tell
 * the two apart by looking at the caller's array afterwards.
 */
#include "frame/FrameException.h"
#include "frame/ip/HPAI_IPV4.h"
#include "frame/ip/ServiceFrames.h"
#include "frame/ip/SupportedServicesDIB.h"
#include "frame/ip/TunnelingCRD.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>

using namespace tarvo::frame;
using namespace tarvo::frame::ip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::hex;
using tarvo::test::hexText;

namespace {

/// An HPAI over a copy of an IPv4 endpoint's octets (the two are separate classes).
HPAI endpoint(std::uint8_t protocol, std::uint32_t address, std::uint16_t port)
{
    HPAI_IPV4 ipv4;
    ipv4.setHostProtocolCode(protocol);
    ipv4.setAddress(address);
    ipv4.setPort(port);
    // The copy is needed because the endpoint object is local and its octets end with this
    // function.
    return HPAI(ipv4.getPointer(), ipv4.getSize(), Buffer::Copy);
}

/// A DIB of 54 octets, as long as a device information DIB.
DIB deviceHardware()
{
    DIB dib(54, 54);
    dib.setStructureLength(54);
    dib.setDescriptionTypeCode(1);
    return dib;
}

// Each instance is a plain function, so the table below can store it and build the frame only when
// its row runs.
template <class S>
Bytes defaultOctets()
{
    return S().getVector();
}

} // namespace

TEST(IpServiceFrameBuild, DefaultOctetsOfEveryServiceFrame)
{
    struct Case
    {
        const char* name;
        std::function<Bytes()> octets;
        Bytes expected;
    };
    // The body of the frames that start with a channel ID and one more octet; the total length is
    // then 6 + 2 = 8.
    const Bytes channel{0x00, 0x00};
    // An empty connection header: its length octet says 4 and the rest is zero, for a total length
    // of 6 + 4 = 0x0A.
    const Bytes connection{0x04, 0x00, 0x00, 0x00};
    const std::vector<Case> cases = {
        {"SearchRequest", defaultOctets<SearchRequest>, hex("06 10 02 01 00 06")},
        {"SearchResponse", defaultOctets<SearchResponse>, hex("06 10 02 02 00 06")},
        {"DescriptionRequest", defaultOctets<DescriptionRequest>, hex("06 10 02 03 00 06")},
        {"DescriptionResponse", defaultOctets<DescriptionResponse>, hex("06 10 02 04 00 06")},
        {"ConnectRequest", defaultOctets<ConnectRequest>, hex("06 10 02 05 00 06")},
        {"ConnectResponse", defaultOctets<ConnectResponse>, concat({hex("06 10 02 06 00 08"), channel})},
        {"ConnectionStateRequest", defaultOctets<ConnectionStateRequest>, concat({hex("06 10 02 07 00 08"), channel})},
        {"ConnectionStateResponse", defaultOctets<ConnectionStateResponse>, concat({hex("06 10 02 08 00 08"), channel})},
        {"DisconnectRequest", defaultOctets<DisconnectRequest>, concat({hex("06 10 02 09 00 08"), channel})},
        {"DisconnectResponse", defaultOctets<DisconnectResponse>, concat({hex("06 10 02 0A 00 08"), channel})},
        {"DeviceConfigurationRequest", defaultOctets<DeviceConfigurationRequest>,
         concat({hex("06 10 03 10 00 0A"), connection})},
        {"DeviceConfigurationAck", defaultOctets<DeviceConfigurationAck>, concat({hex("06 10 03 11 00 0A"), connection})},
        {"TunnellingRequest", defaultOctets<TunnellingRequest>, concat({hex("06 10 04 20 00 0A"), connection})},
        {"TunnellingAck", defaultOctets<TunnellingAck>, concat({hex("06 10 04 21 00 0A"), connection})},
    };
    // Comparing the text form makes a failure print readable hex.
    for (const Case& c : cases)
        EXPECT_EQ(hexText(c.octets()), hexText(c.expected)) << c.name;

    // The service type is stored high octet first: 0x0530 becomes 05 30.
    const ServiceFrame plain(0x0530);
    EXPECT_EQ(plain.getVector(), hex("06 10 05 30 00 06"));
    EXPECT_EQ(plain.getCapacity(), 256u);
    EXPECT_TRUE(plain.isOwner());

    ConnectionStateRequest state;
    state.setCommunicationChannelID(0x15);
    EXPECT_EQ(state.getVector(), hex("06 10 02 07 00 08 15 00"));
    EXPECT_EQ(state.getCommunicationChannelID(), 0x15);
    EXPECT_FALSE(state.isValid()); // no control endpoint yet
    // The endpoint goes behind the two channel octets, and the total length becomes 6 + 2 + 8 =
    // 0x10. Port 3671 is 0x0E57.
    state.setControlEndpoint(endpoint(1, 0xC0A8010A, 3671));
    EXPECT_EQ(state.getVector(), hex("06 10 02 07 00 10 15 00 08 01 C0 A8 01 0A 0E 57"));
    EXPECT_TRUE(state.isValid());
}

TEST(IpServiceFrameBuild, ConstructorsFromStructuresSetThemInOrder)
{
    const HPAI control = endpoint(1, 0xC0A8010A, 3671);
    EXPECT_EQ(SearchRequest(control).getVector(), concat({hex("06 10 02 01 00 0E"), control.getVector()}));
    EXPECT_EQ(DescriptionRequest(control).getVector(), concat({hex("06 10 02 03 00 0E"), control.getVector()}));
    EXPECT_TRUE(SearchRequest(control).isValid());

    const DIB device = deviceHardware();
    SupportedServicesDIB families;
    // Two octets of length and type plus one two-octet entry make 4.
    families.setStructureLength(4);
    families.setData(Buffer(Bytes{0x02, 0x01}));
    const DIB familiesDib(families.getPointer(), families.getSize(), Buffer::Copy);
    // The total is 6 + 8 + 54 + 4 = 72 = 0x48. The walk finds the device hardware at 6 + 8 = 14
    // and the families at 14 + 54 = 68.
    const SearchResponse response(control, device, familiesDib);
    EXPECT_EQ(response.getVector(),
              concat({hex("06 10 02 02 00 48"), control.getVector(), device.getVector(), hex("04 02 02 01")}));
    EXPECT_TRUE(response.isValid());
    EXPECT_EQ(response.deviceHardwareIndex(), 14u);
    EXPECT_EQ(response.supportedServiceFamiliesIndex(), 68u);

    // A setter that throws makes the constructor throw.
    Bytes huge(65530, 0);
    // 6 + 65530 = 65536 octets, one more than the 16-bit total length can express.
    huge[0] = 8;
    EXPECT_THROW(SearchRequest(HPAI(huge.data(), huge.size(), Buffer::Reference)), Poco::RangeException);
}

TEST(IpServiceFrameBuild, StructuresAreWrittenInPlace)
{
    const HPAI eight = endpoint(1, 0xC0A8010A, 3671);
    SearchResponse response(eight, deviceHardware(), DIB());
    // A control endpoint of 10 octets moves nothing: it overwrites the device hardware's first 2.
    HPAI ten(10, 10);
    ten.setStructureLength(10);
    ten.setHostProtocolCode(1);
    // The endpoint now covers octets 6 to 15, while the device hardware began at 14. Its length
    // and type octets, 36 01, are lost and the frame keeps its size.
    response.setControlEndpoint(ten);
    EXPECT_EQ(response.getSize(), 6u + 8 + 54 + 2);
    EXPECT_EQ(response.getVector(14, 3), (Bytes{0x00, 0x00, 0x00})); // was 36 01 00
    EXPECT_EQ(response.deviceHardwareIndex(), 16u); // the walk now reads the length from the new endpoint
    EXPECT_EQ(response.getHeader(false).getTotalLength(), response.getSize());

    // Writing past the end grows the frame and the total length follows.
    ConnectResponse connect;
    connect.setCommunicationChannelID(0x15);
    connect.setStatus(0x00);
    // The data endpoint has to be set before the response data block, whose place is found from
    // the endpoint's length: 8 + 8 = 16. The finished frame has 16 + 4 = 20 = 0x14 octets.
    connect.setDataEndpoint(eight);
    TunnelingCRD crd;
    crd.setKNXIndividualAddress(0x110A);
    connect.setConnectionResponseDataBlock(CRD(crd.getPointer(), crd.getSize(), Buffer::Copy));
    EXPECT_EQ(connect.getVector(), concat({hex("06 10 02 06 00 14 15 00"), eight.getVector(), hex("04 04 11 0A")}));
    EXPECT_TRUE(connect.isValid());
    EXPECT_EQ(connect.connectionResponseDataBlockIndex(), 16u);

    // One-octet setters never grow the frame.
    Bytes header = hex("06 10 02 08 00 06");
    // The frame ends after its header, so the status at octet 7 does not exist; the setter throws
    // instead of adding it.
    ConnectionStateResponse state(header.data(), header.size(), false);
    EXPECT_THROW(state.setStatus(0x21), OutOfBoundsException);
    EXPECT_EQ(state.getSize(), 6u);

    // A view writes the caller's octets in place and takes a copy once it grows.
    Bytes caller = hex("06 10 02 08 00 08 15 00");
    ConnectionStateResponse view(caller.data(), caller.size(), false);
    view.setStatus(0x21);
    EXPECT_EQ(caller[7], 0x21);
    // Growing detaches the view: the new octet and the total length 9 appear only in its own copy,
    // while the caller's array keeps 8 and the status written before.
    view.append(Buffer(Bytes{0xEE}));
    EXPECT_EQ(caller, hex("06 10 02 08 00 08 15 21"));
    EXPECT_EQ(view.getVector(), hex("06 10 02 08 00 09 15 21 EE"));
}

TEST(IpServiceFrameBuild, SupportedServiceFamiliesFromEntries)
{
    // An entry starts with version 1, as the first two show; only the third is changed to 2.
    std::vector<ServiceFamily> entries(3);
    entries[0].setId(0x02);
    entries[1].setId(0x03);
    entries[2].setId(0x04);
    entries[2].setVersion(0x02);
    DescriptionResponse description;
    description.setDeviceHardware(deviceHardware());
    description.setSupportedServiceFamilies(entries);
    // The families begin at 6 + 54 = 60, and their length is 2 + 3 * 2 = 8.
    EXPECT_EQ(description.getVector(60, 8), hex("08 02 02 01 03 01 04 02"));
    EXPECT_EQ(description.getSupportedServiceFamilies(false).getData().getVector(), hex("02 01 03 01 04 02"));
    EXPECT_EQ(description.otherDeviceInformationIndex(), 68u);

    // 126 entries fill the 8-bit structure length; one more is refused before anything is written.
    SearchResponse search;
    search.setControlEndpoint(endpoint(1, 0, 0));
    search.setDeviceHardware(DIB());
    // 2 + 126 * 2 = 254 still fits the length octet, whereas 127 entries would need 256.
    search.setSupportedServiceFamilies(std::vector<ServiceFamily>(126));
    EXPECT_EQ(search.getSupportedServiceFamilies(false).getStructureLength(), 254);
    const Bytes before = search.getVector();
    EXPECT_THROW(search.setSupportedServiceFamilies(std::vector<ServiceFamily>(127)), Poco::RangeException);
    EXPECT_EQ(search.getVector(), before);
    // Without entries a structure of just length and type remains, at 6 + 8 + 2 = 16.
    search.setSupportedServiceFamilies(std::vector<ServiceFamily>());
    EXPECT_EQ(search.getVector(16, 2), hex("02 02"));
}

TEST(IpServiceFrameBuild, FramesStopAt65535Octets)
{
    TunnellingRequest request;
    const Bytes before = request.getVector();
    EXPECT_THROW(request.setData(Buffer(Bytes(65526, 0))), Poco::RangeException); // 10 + 65526 octets
    EXPECT_EQ(request.getVector(), before);
    // 10 + 65525 = 65535 octets, the largest size the total length can hold, so appending a single
    // octet must fail and change nothing.
    request.setData(Buffer(Bytes(65525, 0x11)));
    EXPECT_EQ(request.getSize(), 65535u);
    EXPECT_EQ(request.getHeader(false).getTotalLength(), 65535);
    EXPECT_TRUE(request.isValid());
    EXPECT_THROW(request.append(Buffer(Bytes{0x00})), Poco::RangeException);
    EXPECT_EQ(request.getSize(), 65535u);

    // A frame over more octets than that keeps them; its total length takes the low 16 bits.
    Bytes large(70000, 0);
    large[0] = 6;
    ServiceFrame view(large.data(), large.size(), false);
    view.updateFrameSize();
    EXPECT_EQ(view.getHeader(false).getTotalLength(), 70000 & 0xFFFF);
    EXPECT_FALSE(view.isValid());
}

TEST(IpServiceFrameBuild, HeaderBodyAndCarriedOctets)
{
    // Six header octets, a connection header of four and six octets of data add up to the total
    // length 0x10.
    Bytes octets = hex("06 10 04 20 00 10 04 15 09 00 29 00 BC E0 11 01");
    TunnellingRequest request(octets.data(), octets.size(), false);
    EXPECT_EQ(request.getHeaderSize(), 6);
    EXPECT_EQ(request.getMessageBodyIndex(), 6u);
    EXPECT_EQ(request.getMessageBodySize(), 10u);
    EXPECT_EQ(request.messageBody(), octets.data() + 6);
    EXPECT_EQ(request.structureLength(6), 4);
    EXPECT_EQ(request.structureLength(request.messageBody()), 4) << "the octet the pointer points at";
    EXPECT_EQ(request.dataIndex(), 10u);
    const Buffer view = request.getData(false);
    // Without a copy the buffer points into the caller's array, so it is usable only as long as
    // that array lives.
    EXPECT_EQ(view.getPointer(), octets.data() + 10);
    EXPECT_FALSE(view.isOwner());
    const Buffer copy = request.getData(true);
    EXPECT_TRUE(copy.isOwner());
    EXPECT_EQ(copy.getVector(), hex("29 00 BC E0 11 01"));
    EXPECT_TRUE(request.getHeader(true).isOwner());
    EXPECT_FALSE(request.getConnectionHeader(false).isOwner());

    // Nothing behind the connection header: no data; a connection header reaching past the end:
    // the data index lies past it.
    Bytes bare = hex("06 10 04 20 00 0A 04 15 09 00");
    const TunnellingRequest empty(bare.data(), bare.size(), false);
    EXPECT_EQ(empty.getData(false).getSize(), 0u);
    // The frame refers to this array and sees the change at once: a connection header of 8 octets
    // would end at 14, but the frame ends at 10.
    bare[6] = 0x08;
    EXPECT_THROW(empty.getData(false), OutOfBoundsException);
    EXPECT_THROW(empty.getConnectionHeader(false), OutOfBoundsException);

    Bytes header = hex("06 10 04 21 00 06");
    // The body would start at octet 6, which is also the size, so there is no octet to point at or
    // to read a length from.
    const TunnellingAck ack(header.data(), header.size(), false);
    EXPECT_THROW(ack.messageBody(), OutOfBoundsException);
    EXPECT_THROW(ack.structureLength(6), OutOfBoundsException);
    EXPECT_THROW(ack.getConnectionHeader(false), OutOfBoundsException);
    // A header length of 5 is less than the six octets a header takes, so neither the header nor
    // the body's place can be read.
    Bytes small = hex("05 10 04 21 00 06");
    const TunnellingAck five(small.data(), small.size(), false);
    EXPECT_THROW(five.getHeader(false), BufferTooSmallException);
    EXPECT_THROW(five.getMessageBodyIndex(), BufferTooSmallException);

    EXPECT_TRUE(ServiceFrame::validateConnectionHeader(ConnectionHeader()));
    ConnectionHeader longer(6, 6);
    EXPECT_FALSE(ServiceFrame::validateConnectionHeader(longer)); // length 4 in 6 octets
    // Length and size now agree, yet the header is still refused: agreement alone is not enough.
    longer.setStructureLength(6);
    EXPECT_FALSE(ServiceFrame::validateConnectionHeader(longer));
}

// The pointer form reads the length octet of a structure only inside the frame. The viewing frame
// lies in the middle of a larger array, so the octets just before and just behind it (the one
// behind reads as an HPAI's length) are there to be read by mistake; the copying frame owns its
// octets, so the caller's, equal to them, are another buffer.
TEST(IpServiceFrameBuild, StructureLengthThroughAPointerStaysInsideTheFrame)
{
    // Total length 0x1A is 6 + 8 + 8 + 4: header, two endpoints and the CRI.
    const Bytes frame = hex("06 10 02 05 00 1A 08 01 C0 A8 01 0A 0E 57 08 01 C0 A8 01 0B 0E 58 04 04 02 00");
    Bytes memory = concat({hex("04 08"), frame, hex("08")});
    std::uint8_t* const first = memory.data() + 2;
    const ConnectRequest view(first, frame.size(), false);
    Bytes callers = frame;
    const ConnectRequest copy(callers.data(), callers.size(), true);
    ASSERT_TRUE(view.isValid());
    ASSERT_TRUE(copy.isValid());

    // A length octet is never negative, so -1 can mark the rows that must throw.
    constexpr int Throws = -1;
    struct Case
    {
        const char* what;
        // A reference, so each row uses the very frame its pointer was taken from; a copied frame
        // could hold its octets elsewhere.
        const ServiceFrame& frame;
        const std::uint8_t* structure;
        int length;
    };
    const Case cases[] = {
        {"the IP header", view, view.getPointer(), 6},
        {"the control endpoint at the body", view, view.messageBody(), 8},
        {"the data endpoint behind it", view, first + 14, 8},
        {"the CRI behind the data endpoint", view, first + 22, 4},
        {"the CRI in the frame's own copy", copy, copy.messageBody() + 16, 4},
        {"one past the end", view, first + frame.size(), Throws},
        {"the octet before the frame", view, first - 1, Throws},
        {"another buffer of the same octets", view, callers.data() + 6, Throws},
        {"the octets a copying frame was made from", copy, callers.data() + 6, Throws},
        {"a null pointer", view, nullptr, Throws},
    };
    // The code and text of the OutOfBoundsException a read throws; empty when it throws none.
    const auto failure = [](auto&& read) -> std::string {
        try
        {
            read();
        }
        catch (const OutOfBoundsException& e)
        {
            return std::to_string(e.code()) + " " + e.displayText();
        }
        return {};
    };
    // The index form, asked for the first octet behind the frame, supplies the code and text that
    // the pointer form has to match.
    const std::string pastTheEnd = failure([&] { view.structureLength(static_cast<unsigned>(frame.size())); });
    // If the index form threw nothing, the rows that must throw would compare empty text with
    // empty text and pass.
    ASSERT_FALSE(pastTheEnd.empty());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.length == Throws)
            EXPECT_EQ(failure([&] { c.frame.structureLength(c.structure); }), pastTheEnd) << "as the index form";
        else
            EXPECT_EQ(c.frame.structureLength(c.structure), c.length);
    }
}

TEST(IpServiceFrameBuild, OtherDeviceInformationIsNotSupported)
{
    DescriptionResponse description;
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { description.getOtherDeviceInformation(false); },
             [&] { description.setOtherDeviceInformation(DIB()); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "other device information was reached";
        }
        catch (const FrameException&)
        {
            ADD_FAILURE() << "a frame exception instead of the not-supported one";
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(e.code(), 0);
            EXPECT_EQ(e.message(), "");
            EXPECT_STREQ(e.name(), "Exception");
            // typeid on the reference gives the type really thrown: a class derived from
            // Poco::Exception that keeps the base's name, with code 0 and no message.
            EXPECT_NE(std::type_index(typeid(e)), std::type_index(typeid(Poco::Exception)));
        }
    }
    // Still only the header: the refused setter wrote nothing.
    EXPECT_EQ(description.getSize(), 6u);
}
