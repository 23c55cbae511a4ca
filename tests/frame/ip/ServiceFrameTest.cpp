/*
 * Exercises the IP service frame factory and the typed frames it makes, in three groups: which
 * class a datagram yields, which rules make a frame valid, and how frames over cut octets behave.
 * Small builders assemble datagrams, and samples() supplies one per service type for both the
 * class test and the bounds test. Those two tests pair samples with a class list or with probes()
 * by position alone, so the orders must agree. Creation checks the header only, while isValid()
 * later applies the service rules and records an error code. Frames built with a false last
 * argument view the caller's octets, which must therefore outlive them.
 */
#include "frame/FrameException.h"
#include "frame/ip/Frame.h"
#include "frame/ip/ServiceFrames.h"
#include "frame/ip/SupportedServicesDIB.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <typeindex>

using namespace tarvo::frame;
using namespace tarvo::frame::ip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::hex;

namespace {

// Compared in full with the exception's message, so a change of wording in the factory has to be
// made here too.
const std::string InvalidFrameType = "Invalid frame type, unable to create a ServiceFrame";

/// A header of the service type, with the total length of header and body, then the body.
Bytes datagram(std::uint16_t type, const Bytes& body, std::uint8_t version = 0x10)
{
    // The total counts the 6 header octets as well: an 8-octet endpoint gives 14, written high
    // octet first as 00 0E. Since it is computed from the body, a wrong length has to be made
    // afterwards by altering the finished datagram.
    const std::size_t total = 6 + body.size();
    return concat({{0x06, version, static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                    static_cast<std::uint8_t>(total >> 8), static_cast<std::uint8_t>(total)},
                   body});
}

// The length argument sets both the first octet and the real size, so the structure always agrees
// with its own length octet. Tests can then break the protocol or the length rule without also
// breaking the bounds.
Bytes endpoint(std::uint8_t protocol, std::uint8_t length = 8)
{
    Bytes octets{length, protocol, 0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57};
    // A length of 10 appends two zero octets; a length below 8 would cut the address or port.
    octets.resize(length, 0);
    return octets;
}

// 0x36 is 54, the 2 octets of length and type plus 52 of content, so the block fills exactly its
// stated length.
const Bytes Device = concat({{0x36, 0x01}, Bytes(52, 0)});
// The length of 4 leaves room for one pair behind length and type: family 2, version 1.
const Bytes Families{0x04, 0x02, 0x02, 0x01};
const Bytes Cemi = hex("29 00 BC E0 11 01 09 01 01 00 81"); // L_Data.ind, A_GroupValue_Write

/// A well-formed datagram of every service type of the model.
std::vector<Bytes> samples()
{
    // Structure length 4, channel 0x15, sequence counter 9, and a closing zero octet.
    const Bytes connection{0x04, 0x15, 0x09, 0x00};
    // The order is relied on elsewhere: entry i must belong to entry i of the class list and of
    // probes(). Each entry must also be valid when whole, because the bounds test expects validity
    // at the full length.
    return {
        datagram(0x0201, endpoint(1)),
        datagram(0x0202, concat({endpoint(1), Device, Families})),
        datagram(0x0203, endpoint(1)),
        datagram(0x0204, concat({Device, Families, {0x04, 0xFE, 0x00, 0xFA}})),
        datagram(0x0205, concat({endpoint(1), endpoint(1), {0x04, 0x04, 0x02, 0x00}})),
        datagram(0x0206, concat({{0x15, 0x00}, endpoint(1), {0x04, 0x04, 0x11, 0x0A}})),
        datagram(0x0207, concat({{0x15, 0x00}, endpoint(1)})),
        datagram(0x0208, {0x15, 0x00}),
        datagram(0x0209, concat({{0x15, 0x00}, endpoint(1)})),
        datagram(0x020A, {0x15, 0x00}),
        datagram(0x0310, concat({connection, hex("FC 00 0B 01 35 10 01")})),
        datagram(0x0311, connection),
        datagram(0x0420, concat({connection, Cemi})),
        datagram(0x0421, connection),
    };
}

// The parameter has to stay a reference to the polymorphic base, because typeid then reports the
// dynamic class. Taken by value, the frame would be sliced and each result would be ServiceFrame.
std::type_index classOf(const ServiceFrame& frame)
{
    return std::type_index(typeid(frame));
}

// Passes only if the call throws an E with the fixed message and code 0. An exception of another
// type is not caught here and fails the surrounding test instead. A caller may name a narrower E
// to demand a particular exception class.
template <class E = Poco::Exception, class F>
void expectInvalidFrameType(F&& f)
{
    try
    {
        f();
        ADD_FAILURE() << "a frame was made";
    }
    catch (const E& e)
    {
        EXPECT_EQ(e.message(), InvalidFrameType);
        EXPECT_EQ(e.code(), 0);
    }
}

} // namespace

// Makes each sample twice, once as a view and once as a copy. Comparing the frame's pointer with
// the source pointer tells the two modes apart, and comparing the octets shows that the copy is
// complete.
TEST(IpServiceFrameFactory, EveryServiceTypeGivesItsClass)
{
    // Listed in the order of samples(), which is ascending service type.
    const std::vector<std::type_index> classes = {
        typeid(SearchRequest),          typeid(SearchResponse),          typeid(DescriptionRequest),
        typeid(DescriptionResponse),    typeid(ConnectRequest),          typeid(ConnectResponse),
        typeid(ConnectionStateRequest), typeid(ConnectionStateResponse), typeid(DisconnectRequest),
        typeid(DisconnectResponse),     typeid(DeviceConfigurationRequest), typeid(DeviceConfigurationAck),
        typeid(TunnellingRequest),      typeid(TunnellingAck)};
    std::vector<Bytes> all = samples();
    // Fatal on purpose: with unequal sizes the loop would index past the end of the shorter list.
    ASSERT_EQ(all.size(), classes.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        Bytes& octets = all[i];
        SCOPED_TRACE(tarvo::test::hexText(octets));
        const Frame view(octets.data(), octets.size(), false);
        // Fatal as well, since the following lines dereference the pointer.
        ASSERT_NE(view.getServiceFrame(), nullptr);
        EXPECT_EQ(classOf(*view.getServiceFrame()), classes[i]);
        EXPECT_EQ(view.getServiceFrame()->getPointer(), octets.data()); // viewed, not copied
        EXPECT_TRUE(view.getServiceFrame()->isValid());
        const Frame copy(octets.data(), octets.size(), true);
        EXPECT_EQ(classOf(*copy.getServiceFrame()), classes[i]);
        EXPECT_NE(copy.getServiceFrame()->getPointer(), octets.data());
        EXPECT_EQ(copy.getServiceFrame()->getVector(), octets);
    }

    // Any other service type gives a plain service frame.
    Bytes routing = datagram(0x0530, Cemi);
    const Frame plain(routing.data(), routing.size(), false);
    EXPECT_EQ(classOf(*plain.getServiceFrame()), std::type_index(typeid(ServiceFrame)));
    EXPECT_TRUE(plain.getServiceFrame()->isValid());
}

TEST(IpServiceFrameFactory, OnlyTheHeaderIsCheckedFirst)
{
    // Header size, version and total length decide; the service rules are the created frame's.
    Bytes bare = hex("06 10 02 01 00 06");
    // The empty list of accepted versions leaves 0x10 as the one that passes. The header states a
    // total of 6, which equals the size, so creation succeeds although no body follows.
    const auto search = createServiceFrame({}, bare.data(), bare.size(), false);
    EXPECT_EQ(classOf(*search), std::type_index(typeid(SearchRequest)));
    EXPECT_FALSE(search->isValid()); // its discovery endpoint cannot be read
    // The check stops before a host protocol is read, so no error code is written and the initial
    // 0 remains.
    EXPECT_EQ(search->getLastError(), 0);

    // Each of these breaks one header condition: a header size of 5 instead of 6, 15 octets where
    // the header states 14, 13 octets where it states 14, and no octets at all.
    Bytes wrongSize = datagram(0x0201, endpoint(1));
    wrongSize[0] = 0x05;
    Bytes padded = concat({datagram(0x0201, endpoint(1)), {0x00}});
    Bytes cut = datagram(0x0201, endpoint(1));
    cut.pop_back();
    Bytes empty;
    for (Bytes* octets : {&wrongSize, &padded, &cut, &empty})
    {
        SCOPED_TRACE(tarvo::test::hexText(*octets));
        expectInvalidFrameType([&] { Frame(octets->data(), octets->size(), false); });
    }
    // The size alone would be enough for a header, so the null pointer must be refused before the
    // first octet is read.
    expectInvalidFrameType([] { createServiceFrame({}, nullptr, 6, false); });
}

// The list given to a Frame decides whether a service frame may be created, but it is not handed
// on to that service frame, which keeps a list of its own for isValid(). Both must accept 0x20
// before such a datagram is created and also valid. Further down, Frame{*held} needs its braces:
// with parentheses the statement would declare a pointer named held and create no frame.
TEST(IpServiceFrameFactory, AcceptedVersionsServeTheCreationOnly)
{
    Bytes two = datagram(0x0201, endpoint(1), 0x20);
    expectInvalidFrameType([&] { Frame(two.data(), two.size(), false); });

    Frame frame;
    frame.setAcceptedProtocolVersions({0x10, 0x20});
    frame.createFrame(two.data(), two.size(), false);
    ASSERT_NE(frame.getServiceFrame(), nullptr);
    EXPECT_EQ(classOf(*frame.getServiceFrame()), std::type_index(typeid(SearchRequest)));
    EXPECT_FALSE(frame.getServiceFrame()->isValid()); // its own list is empty: only 0x10 passes
    frame.getServiceFrame()->setAcceptedProtocolVersions({0x20});
    EXPECT_TRUE(frame.getServiceFrame()->isValid());

    // A failed creation keeps the frame held; a copy of the pointer outlives the holder.
    std::shared_ptr<ServiceFrame> held = frame.getPtr();
    Bytes three = datagram(0x0201, endpoint(1), 0x30);
    // Version 0x30 is in neither list, so the creation throws; the comparison below shows that the
    // earlier service frame was not released first.
    expectInvalidFrameType([&] { frame.createFrame(three.data(), three.size(), false); });
    EXPECT_EQ(frame.getPtr(), held);

    // A frame made from a service frame copies its octets and checks them with its own empty list.
    expectInvalidFrameType([&] { Frame{*held}; });
    // Version 0x10 passes the empty list, so here copying from a service frame succeeds. The
    // differing pointers show that the new frame owns its octets although the source only views
    // them.
    Bytes one = datagram(0x0203, endpoint(2));
    const ServiceFrame source(one.data(), one.size(), false);
    const Frame copied(source);
    EXPECT_EQ(classOf(*copied.getServiceFrame()), std::type_index(typeid(DescriptionRequest)));
    EXPECT_NE(copied.getServiceFrame()->getPointer(), one.data());

    EXPECT_EQ(Frame().getServiceFrame(), nullptr);
    // Built from the shared pointer instead of the object, the frame shares the same service
    // frame: nothing is copied and no version is checked, so version 0x20 is no obstacle.
    const Frame shared(held);
    EXPECT_EQ(shared.getServiceFrame(), held.get());
}

// Runs a table of datagrams through the factory and compares validity and error code. Each total
// length is right, so every case passes creation and a refusal comes from the service rules.
TEST(IpServiceRules, ValidityAndLastErrorOfEveryRule)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        bool valid;
        std::uint8_t lastError;
    };
    const Bytes control = endpoint(1);
    // The data endpoint is the second parameter so that it can default, yet it stands before the
    // cri in the datagram.
    auto connect = [&control](const Bytes& cri, const Bytes& data = endpoint(1)) {
        return datagram(0x0205, concat({control, data, cri}));
    };
    // A refusal need not carry a code. Host protocols other than 1 and 2 give 0x01, connection
    // type 5 gives 0x22, a cri length unfit for type 3 or 4 gives 0x23, and tunnel layer 3 gives
    // 0x29. Wrong sizes elsewhere leave 0x00: type 0xF0 passes with a cri of 3 octets but fails
    // with 4 and reports nothing.
    const std::vector<Case> cases = {
        {"search request over udp", datagram(0x0201, endpoint(1)), true, 0x00},
        {"search request over tcp", datagram(0x0201, endpoint(2)), true, 0x00},
        {"search request, host protocol 3", datagram(0x0201, endpoint(3)), false, 0x01},
        {"search request, endpoint of 10 octets", datagram(0x0201, endpoint(1, 10)), false, 0x00},
        {"description request, host protocol 0", datagram(0x0203, endpoint(0)), false, 0x01},
        {"search response, host protocol 3", datagram(0x0202, concat({endpoint(3), Device, Families})), false, 0x01},
        {"description response of a header alone", datagram(0x0204, {}), true, 0x00},
        {"connect request, tunnel on the link layer", connect({0x04, 0x04, 0x02, 0x00}), true, 0x00},
        {"connect request, tunnel raw", connect({0x04, 0x04, 0x04, 0x00}), true, 0x00},
        {"connect request, tunnel busmonitor", connect({0x04, 0x04, 0x80, 0x00}), true, 0x00},
        {"connect request, tunnel layer 3", connect({0x04, 0x04, 0x03, 0x00}), false, 0x29},
        {"connect request, tunnel cri of 6 octets", connect({0x06, 0x04, 0x02, 0x00, 0x11, 0x0A}), false, 0x23},
        {"connect request, device management", connect({0x02, 0x03}), true, 0x00},
        {"connect request, device management cri of 4", connect({0x04, 0x03, 0x00, 0x00}), false, 0x23},
        {"connect request, type 0xF0 of 3 octets", connect({0x03, 0xF0, 0x00}), true, 0x00},
        {"connect request, type 0xF0 of 4 octets", connect({0x04, 0xF0, 0x00, 0x00}), false, 0x00},
        {"connect request, type 5", connect({0x02, 0x05}), false, 0x22},
        {"connect request, data endpoint protocol 3", connect({0x04, 0x04, 0x02, 0x00}, endpoint(3)), false, 0x01},
        {"connect response", datagram(0x0206, concat({{0x15, 0x00}, endpoint(1), {0x04, 0x04, 0x11, 0x0A}})), true,
         0x00},
        {"connect response, host protocol 7", datagram(0x0206, concat({{0x15, 0x00}, endpoint(7)})), false, 0x01},
        {"connection state request", datagram(0x0207, concat({{0x15, 0x00}, endpoint(2)})), true, 0x00},
        {"disconnect request, host protocol 9", datagram(0x0209, concat({{0x15, 0x00}, endpoint(9)})), false, 0x01},
        {"connection state response of 8 octets", datagram(0x0208, {0x15, 0x00}), true, 0x00},
        {"connection state response of 9 octets", datagram(0x0208, {0x15, 0x00, 0x00}), false, 0x00},
        {"disconnect response of 9 octets", datagram(0x020A, {0x15, 0x00, 0x00}), false, 0x00},
        {"tunnelling ack", datagram(0x0421, {0x04, 0x15, 0x09, 0x00}), true, 0x00},
        {"tunnelling ack, connection header of 5", datagram(0x0421, {0x05, 0x15, 0x09, 0x00, 0x00}), false, 0x00},
        {"tunnelling request", datagram(0x0420, concat({{0x04, 0x15, 0x09, 0x00}, Cemi})), true, 0x00},
        {"device configuration request, header of 6",
         datagram(0x0310, concat({{0x06, 0x15, 0x09, 0x00, 0x00, 0x00}, Cemi})), false, 0x00},
        {"device configuration ack", datagram(0x0311, {0x04, 0x15, 0x09, 0x00}), true, 0x00},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The frame views this local copy, which lives until the end of the iteration.
        Bytes octets = c.octets;
        const auto frame = createServiceFrame({}, octets.data(), octets.size(), false);
        EXPECT_EQ(frame->isValid(), c.valid);
        EXPECT_EQ(frame->isValidImpl(), c.valid);
        // Read last, because the checks above are what write it.
        EXPECT_EQ(frame->getLastError(), c.lastError);
    }
}

// Changes the viewed octets under one SearchRequest to follow the error code from check to check.
// Octet 3 is the low half of the service type, and octet 7 is the endpoint's host protocol, the
// second octet behind the 6-octet header. Constructing the class directly checks nothing, which is
// why it can be laid over a description request.
TEST(IpServiceRules, LastErrorStaysUntilTheNextCheckWritesIt)
{
    Bytes octets = datagram(0x0203, endpoint(3));
    SearchRequest search(octets.data(), octets.size(), false);
    EXPECT_EQ(search.getLastError(), 0); // nothing checked yet
    octets[3] = 0x01;                    // now a search request
    EXPECT_FALSE(search.isValid());
    EXPECT_EQ(search.getLastError(), 0x01);
    octets[3] = 0x03; // a description request again: the type alone refuses it
    EXPECT_FALSE(search.isValidImpl());
    EXPECT_EQ(search.getLastError(), 0x01);
    octets[7] = 0x01;
    octets[3] = 0x01;
    EXPECT_TRUE(search.isValid());
    EXPECT_EQ(search.getLastError(), 0x00);
}

// isValid() turns a failed read into false, whereas isValidImpl() lets the exception out, so a
// caller of the latter must be ready for it.
TEST(IpServiceRules, IsValidImplThrowsWhatReadingThrows)
{
    // The control endpoint fills octets 6 to 13, so the data endpoint would start at 14, which is
    // already the end.
    Bytes bare = hex("06 10 02 05 00 0E 08 01 C0 A8 01 0A 0E 57"); // no data endpoint
    const ConnectRequest connect(bare.data(), bare.size(), false);
    EXPECT_FALSE(connect.isValid());
    EXPECT_THROW(connect.isValidImpl(), OutOfBoundsException);
    Bytes zero = hex("06 10 02 01 00 08 00 01"); // a structure length of 0
    const SearchRequest search(zero.data(), zero.size(), false);
    EXPECT_FALSE(search.isValid());
    EXPECT_THROW(search.isValidImpl(), BufferTooSmallException);
}

namespace {

/// Runs a read; a frame exception is an answer too.
template <class F>
void tolerate(F&& read)
{
    // The catch is kept to FrameException so that any other exception still fails the test.
    try
    {
        read();
    }
    catch (const FrameException&)
    {
    }
}

/// The class of a sample over other octets, and the reads of its own accessors.
struct Probe
{
    // Takes a bare pointer and a length and makes a view, so the caller must keep the memory
    // alive.
    std::function<std::unique_ptr<ServiceFrame>(std::uint8_t*, std::size_t)> make;
    std::function<void(const ServiceFrame&)> read;
};

// S cannot be deduced and is named by the caller. The unchecked downcast in read holds only for a
// frame of class S, so read must be given a frame that the same probe's make returned.
template <class S, class Read>
Probe probe(Read read)
{
    return {[](std::uint8_t* data, std::size_t length) { return std::make_unique<S>(data, length, false); },
            [read](const ServiceFrame& frame) { read(static_cast<const S&>(frame)); }};
}

std::vector<Probe> probes()
{
    // For classes without reads of their own here; the common reads in the bounds test still run
    // on their frames.
    auto none = [](const auto&) {};
    return {
        probe<SearchRequest>([](const SearchRequest& f) { tolerate([&] { f.getDiscoveryEndpoint(false); }); }),
        probe<SearchResponse>([](const SearchResponse& f) {
            tolerate([&] { f.controlEndpointIndex(); });
            tolerate([&] { f.getDeviceHardware(false); });
            tolerate([&] { f.supportedServiceFamiliesIndex(); });
            tolerate([&] { f.getSupportedServiceFamilies(true); });
        }),
        probe<DescriptionRequest>(none),
        probe<DescriptionResponse>([](const DescriptionResponse& f) {
            tolerate([&] { f.getSupportedServiceFamilies(false); });
            tolerate([&] { f.otherDeviceInformationIndex(); });
        }),
        probe<ConnectRequest>([](const ConnectRequest& f) {
            tolerate([&] { f.getDataEndpoint(false); });
            tolerate([&] { f.connectionRequestInformationIndex(); });
            tolerate([&] { f.getConnectionRequestInformation(false); });
        }),
        probe<ConnectResponse>([](const ConnectResponse& f) {
            tolerate([&] { f.getStatus(); });
            tolerate([&] { f.connectionResponseDataBlockIndex(); });
            tolerate([&] { f.getConnectionResponseDataBlock(false); });
        }),
        probe<ConnectionStateRequest>([](const ConnectionStateRequest& f) {
            tolerate([&] { f.getControlEndpoint(false); });
        }),
        probe<ConnectionStateResponse>(none),
        probe<DisconnectRequest>(none),
        probe<DisconnectResponse>(none),
        probe<DeviceConfigurationRequest>([](const DeviceConfigurationRequest& f) {
            tolerate([&] { f.dataIndex(); });
            tolerate([&] { f.getData(false); });
        }),
        probe<DeviceConfigurationAck>([](const DeviceConfigurationAck& f) {
            tolerate([&] { f.getConnectionHeader(false); });
        }),
        probe<TunnellingRequest>([](const TunnellingRequest& f) { tolerate([&] { f.getData(true); }); }),
        probe<TunnellingAck>(none),
    };
}

} // namespace

// Each sample cut at every length lies in memory of exactly that size, so that any read past the
// end is an AddressSanitizer report. The indexes, getters and the property form answer or throw a
// frame exception; the property form never throws, and no cut frame is valid.
TEST(IpServiceFrameBounds, CutFramesNeverReadPastTheirEnd)
{
    const std::vector<Bytes> all = samples();
    const std::vector<Probe> classes = probes();
    ASSERT_EQ(all.size(), classes.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        // Starts at 0 and includes the full size, so both the empty frame and the uncut one are
        // covered.
        for (std::size_t length = 0; length <= all[i].size(); ++length)
        {
            SCOPED_TRACE(tarvo::test::hexText(Bytes(all[i].begin(), all[i].begin() + length)));
            // A heap block of exactly this length is used because a vector may hold spare
            // capacity, where an overrun could go unnoticed. For length 0 the pointer is still not
            // null.
            const auto octets = std::make_unique<std::uint8_t[]>(length);
            std::copy_n(all[i].begin(), length, octets.get());
            const auto frame = classes[i].make(octets.get(), length);
            tolerate([&] { frame->getHeaderSize(); });
            tolerate([&] { frame->messageBody(); });
            // The index one past the last octet must be refused before its length octet is read.
            // The next line asks the same of the overload that takes a pointer.
            EXPECT_THROW(frame->structureLength(static_cast<unsigned>(length)), OutOfBoundsException);
            EXPECT_THROW(frame->structureLength(octets.get() + length), OutOfBoundsException);
            // Each offset is tried as the start of a structure, including the end itself, so
            // arbitrary octets get read as length fields.
            for (unsigned index = 0; index <= length; ++index)
            {
                tolerate([&] { frame->hpai(index, false); });
                tolerate([&] { frame->dib(index, true); });
                tolerate([&] { frame->connectionHeader(index, false); });
            }
            classes[i].read(*frame);
            tolerate([&] { frame->isValidImpl(); });
            // The header keeps stating the full total, so a cut frame disagrees with it: a
            // 14-octet sample cut to 13 still says 14.
            EXPECT_EQ(frame->isValid(), length == all[i].size());
            tarvo::utility::PropertyCollection collection;
            EXPECT_NO_THROW(frame->toPropertyCollection(collection));
        }
    }
}
