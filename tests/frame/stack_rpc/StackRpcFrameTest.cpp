/*
 * Checks the octet layout of the stack_rpc frames: a 12-octet header, then a body that depends on
 * the service. packet() writes the octets and header() the matching decoded values, and rows()
 * joins the two per frame class into the table that the conformance and setDefaults tests walk.
 * The remaining tests cover what a table row does not hold: validity codes, growing tails, the
 * fixed-size address filter, reads that fail halfway, short frames and the hiding of a key in a
 * carried telegram. Frames made with Buffer::Reference work on the test's own array, which must
 * outlive them.
 */
#include "frame/FrameException.h"
#include "frame/stack_rpc/AppControl.h"
#include "frame/stack_rpc/Authorize.h"
#include "frame/stack_rpc/BusConnStateRequest.h"
#include "frame/stack_rpc/BusConnStateResponse.h"
#include "frame/stack_rpc/ClearAddrFilter.h"
#include "frame/stack_rpc/Frame.h"
#include "frame/stack_rpc/KnxFrame.h"
#include "frame/stack_rpc/LocalMPropReadRequest.h"
#include "frame/stack_rpc/LocalMPropReadResponse.h"
#include "frame/stack_rpc/LocalMPropWriteRequest.h"
#include "frame/stack_rpc/LocalMPropWriteResponse.h"
#include "frame/stack_rpc/SetAddrFilter.h"
#include "frame/stack_rpc/ZdRpcPacket.h"
#include "frame/stack_rpc/ZdRpcPacketHeader.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::stack_rpc;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::test::Keys;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using tarvo::utility::PropertyCollection;

namespace {

// Listed in wire order: the fields start at octets 0, 4, 6, 8 and 10, and the body begins at octet
// 12.
const Keys HeaderKeys{"packet_id", "version", "service", "status", "body_length"};

// Works on a copy, so the shared HeaderKeys stays as it is for the next row. The overload further
// down does the same for decoded values, so keys and values are put together alike.
Keys withHeader(std::initializer_list<const char*> body)
{
    Keys keys = HeaderKeys;
    keys.insert(keys.end(), body.begin(), body.end());
    return keys;
}

/// A header with the tag and version 0x0100, then the body octets.
Bytes packet(std::uint16_t service, std::uint16_t bodyLength, const Bytes& body = {})
{
    // bodyLength is written as given and not compared with body.size(); the validity cases depend
    // on this to build packets whose header promises more or fewer octets than follow. 16-bit
    // values go high octet first, so 0x2018 ends up as 20 18 at octets 10 and 11. The status is
    // always zero.
    Bytes octets{0x5A,
                 0x64,
                 0x52,
                 0x63,
                 0x01,
                 0x00,
                 static_cast<std::uint8_t>(service >> 8),
                 static_cast<std::uint8_t>(service),
                 0x00,
                 0x00,
                 static_cast<std::uint8_t>(bodyLength >> 8),
                 static_cast<std::uint8_t>(bodyLength)};
    octets.insert(octets.end(), body.begin(), body.end());
    return octets;
}

// The decoded counterpart of packet(): called with the same service and length, it gives the
// values those twelve octets must decode to. The tag octets 5A 64 52 63, read high octet first,
// are the 32-bit value 0x5A645263.
std::vector<tarvo::test::DecodedValue> header(std::uint16_t service, std::uint16_t bodyLength)
{
    return {{"packet_id", Poco::Dynamic::Var(std::uint32_t{0x5A645263})},
            {"version", v16(0x0100)},
            {"service", v16(service)},
            {"status", v16(0)},
            {"body_length", v16(bodyLength)}};
}

// Both parts are taken by value, so the head can be extended and returned without touching the
// caller's vector.
std::vector<tarvo::test::DecodedValue> withHeader(std::vector<tarvo::test::DecodedValue> head,
                                                  std::vector<tarvo::test::DecodedValue> body)
{
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

// Builds the 8216 octets behind the header of an address filter: two 16-bit counts, ten 16-bit
// addresses and a mask of 8192 octets, 4 + 20 + 8192. Address n starts at body octet 4 + 2 * (n -
// 1), so octets 8 and 9 are the third address, 0x1203. Octets 24 and 8215 are the first and last
// of the mask; marking both shows a mask that is shifted or cut.
Bytes addressFilterBody()
{
    Bytes body(8216, 0x00);
    body[1] = 11; // more individual addresses than slots, carried as given
    body[3] = 2;
    body[8] = 0x12;
    body[9] = 0x03;
    body[24] = 0xFF;
    body[8215] = 0x80;
    return body;
}

// One row per frame class: the octets of a default-constructed frame, their count, the decoded
// keys and, for most classes, a packet with the values it must decode to. The count is 12 plus the
// default body, for example 12 + 8216 = 8228 for the address filter. The table is rebuilt on each
// call, so a test can hold or change its copy freely.
std::vector<tarvo::test::FrameRow> rows()
{
    const Keys local = withHeader({"interface_object_type", "object_instance", "property_id", "number_of_elements",
                                   "start_index"});
    // The same addressing keys plus the trailing data. The read request uses the shorter list
    // above, because its decoded form has no data entry even when octets follow the addressing.
    const Keys localData = withHeader({"interface_object_type", "object_instance", "property_id",
                                       "number_of_elements", "start_index", "data"});
    const Keys filter = withHeader({"num_ind_addr", "num_grp_addr", "ind_addr1", "ind_addr2", "ind_addr3",
                                    "ind_addr4", "ind_addr5", "ind_addr6", "ind_addr7", "ind_addr8", "ind_addr9",
                                    "ind_addr10", "gr_msk"});
    const Bytes filterBody = addressFilterBody();
    // Six addressing octets and two of data: object type 0x000B, instance 1, property 0x34, two
    // elements from index 5, then AA BB.
    const Bytes localBody = hex("00 0B 01 34 02 05 AA BB");
    // Gives the expected values of localBody for a service. The body is captured by reference,
    // which holds because the lambda is used only inside this function.
    const auto localValues = [&localBody](std::uint16_t service, bool data) {
        std::vector<tarvo::test::DecodedValue> values = withHeader(
            header(service, 8), {{"interface_object_type", v16(0x000B)},
                                 {"object_instance", v8(1)},
                                 {"property_id", v8(0x34)},
                                 {"number_of_elements", v8(2)},
                                 {"start_index", v8(5)}});
        // The data begins behind the six addressing octets, at body octet 6 or frame octet 18, and
        // runs to the end of the frame.
        if (data)
            values.push_back({"data", vbytes(Bytes(localBody.begin() + 6, localBody.end()))});
        return values;
    };
    // Several of the packets disagree with their own header, such as a body length of 2 with eight
    // octets behind it. The expected values follow the octets present, so a decoder that trusted
    // the length field would fail here.
    return {
        row<ZdRpcPacket>(packet(0, 0), 12, withHeader({"body"}))
            // the whole body, not cut to the body length
            .decodes(packet(7, 2, hex("01 02 03 04 05 06 07 08")),
                     withHeader(header(7, 2), {{"body", vbytes(hex("01 02 03 04 05 06 07 08"))}})),
        row<ZdRpcPacketHeader>(packet(0, 0), 12, HeaderKeys).decodes(packet(1, 0, hex("EE EE")), header(1, 0)),
        row<Authorize>(packet(1, 0), 12, HeaderKeys).decodes(packet(1, 0, Bytes(8, 0xEE)), header(1, 0)),
        row<SetAddrFilter>(packet(2, 0x2018, Bytes(8216, 0x00)), 8228, filter)
            .decodes(packet(2, 0x2018, filterBody),
                     withHeader(header(2, 0x2018),
                                {{"num_ind_addr", v16(11)},
                                 {"num_grp_addr", v16(2)},
                                 {"ind_addr1", v16(0)},
                                 {"ind_addr2", v16(0)},
                                 {"ind_addr3", v16(0x1203)},
                                 {"ind_addr4", v16(0)},
                                 {"ind_addr5", v16(0)},
                                 {"ind_addr6", v16(0)},
                                 {"ind_addr7", v16(0)},
                                 {"ind_addr8", v16(0)},
                                 {"ind_addr9", v16(0)},
                                 {"ind_addr10", v16(0)},
                                 {"gr_msk", vbytes(Bytes(filterBody.begin() + 24, filterBody.end()))}})),
        row<ClearAddrFilter>(packet(3, 0), 12, HeaderKeys),
        row<KnxFrame>(packet(4, 1, {0x00}), 13, withHeader({"telegram_length", "frame"}))
            // all octets behind octet 12, whatever the telegram length says
            .decodes(packet(4, 8, hex("03 11 22 33 44 55 66 77")),
                     withHeader(header(4, 8),
                                {{"telegram_length", v8(3)}, {"frame", vbytes(hex("11 22 33 44 55 66 77"))}})),
        // the octets of an authorisation read as a request of the bus connection state
        row<BusConnStateRequest>(packet(5, 0), 12, HeaderKeys).decodes(packet(1, 0), header(1, 0)),
        row<BusConnStateResponse>(packet(5, 1, {0x00}), 13, withHeader({"connection_state"}))
            .decodes(packet(5, 1, {0x01}), withHeader(header(5, 1), {{"connection_state", v8(1)}})),
        row<AppControl>(packet(6, 0), 12, withHeader({"user_data"}))
            .decodes(packet(6, 3, hex("C1 C2 C3")), withHeader(header(6, 3), {{"user_data", vbytes(hex("C1 C2 C3"))}})),
        row<LocalMPropReadRequest>(packet(0x01E0, 6, Bytes(6, 0)), 18, local)
            // octets behind the addressing stay in the frame only
            .decodes(packet(0x01E0, 8, localBody), localValues(0x01E0, false)),
        row<LocalMPropReadResponse>(packet(0x01E0, 6, Bytes(6, 0)), 18, localData)
            .decodes(packet(0x01E0, 8, localBody), localValues(0x01E0, true)),
        row<LocalMPropWriteRequest>(packet(0x01E1, 6, Bytes(6, 0)), 18, localData)
            .decodes(packet(0x01E1, 8, localBody), localValues(0x01E1, true)),
        row<LocalMPropWriteResponse>(packet(0x01E1, 6, Bytes(6, 0)), 18, localData)
            .decodes(packet(0x01E1, 8, localBody), localValues(0x01E1, true)),
    };
}

/// An L_Data.req carrying A_Authorize_Request with the key 11 22 33 44 at its last four octets.
const Bytes AuthorizeRequest = hex("11 00 B0 60 11 01 11 05 06 43 D1 00 11 22 33 44");
// Only the last four octets differ and the length stays 16, so a telegram length of 16 fits the
// hidden form as well.
const Bytes AuthorizeRequestHidden = hex("11 00 B0 60 11 01 11 05 06 43 D1 00 00 00 00 00");

/// A variable part written longer, then shorter: the frame grows with it and keeps the octets of
/// the longer one; no header field changes.
template <class F, class Set, class Get>
void expectGrowingTail(std::size_t offset, Set set, Get get)
{
    // Names the frame class in a failure message, since the six instantiations share these source
    // lines.
    SCOPED_TRACE(F::Descriptor.name);
    F frame;
    // Taken before the first write and compared after the last: writing the tail must leave the
    // body length field alone, although the frame grows.
    const Bytes header = frame.getVector(0, 12);
    set(frame, Buffer(hex("01 02 03 04 05")));
    // The tail starts at offset, so five octets end the frame at offset + 5, for example 12 + 5 =
    // 17 for the generic packet.
    EXPECT_EQ(frame.getSize(), offset + 5);
    EXPECT_EQ(get(frame).getVector(), hex("01 02 03 04 05"));
    set(frame, Buffer(hex("0A 0B")));
    EXPECT_EQ(frame.getSize(), offset + 5);
    // A shorter write replaces only the front: 0A 0B goes over 01 02, and 03 04 05 remain. A
    // caller who wants a shorter frame has to build a new one.
    EXPECT_EQ(get(frame).getVector(), hex("0A 0B 03 04 05"));
    set(frame, Buffer());
    // An empty buffer is accepted and changes neither the size nor the header.
    EXPECT_EQ(frame.getSize(), offset + 5);
    EXPECT_EQ(frame.getVector(0, 12), header);
}

/// The decoded form of a frame over the octets.
template <class F>
PropertyCollection decoded(Bytes octets)
{
    return tarvo::test::decodedOver<F>(std::move(octets));
}

} // namespace

TEST(StackRpcFrameTest, Conformance)
{
    const auto all = rows();
    for (const auto& r : all)
        tarvo::test::checkFrameRow(r);
    // The six names are the frames with a variable tail, the same ones that
    // TailsGrowAndNeverShrink goes through. The comparison depends on order, and the names stand
    // in the order of rows().
    EXPECT_EQ(tarvo::test::sizedFrames(all),
              (std::vector<std::string>{"ZdRpcPacket", "KnxFrame", "AppControl", "LocalMPropReadResponse",
                                        "LocalMPropWriteRequest", "LocalMPropWriteResponse"}));
}

// Runs Frame::isValid over packets that each differ in one respect and compares the result code. A
// packet can break two rules at once, so the codes also pin which one is reported.
TEST(StackRpcFrameTest, PacketCheck)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        int code;
    };
    // The two swaps turn 5A 64 52 63 into 63 52 64 5A, the tag as it would look with its low octet
    // first.
    Bytes reversedTag = packet(1, 0);
    std::swap(reversedTag[0], reversedTag[3]);
    std::swap(reversedTag[1], reversedTag[2]);
    // Octet 5 is the low octet of the version, so 0x0100 becomes 0x0101.
    Bytes nextVersion = packet(1, 0);
    nextVersion[5] = 0x01;
    // Missing octets are reported before a refused length: service 1 with body length 1 gives
    // TooShort without the octet and BodyLengthRefused with it. Surplus octets are accepted, as
    // nine behind a body length of 4 show. Service 2 takes length 0 or 8216 but not 8215, and
    // service 5 takes 0 or 1 but not 2, which covers both its request and its response. The local
    // property services 0x01E0 and 0x01E1 count as unknown even though their frames are complete.
    const Case cases[] = {
        {"default packet, service 0", ZdRpcPacket().getVector(), Frame::UnknownService},
        {"default Authorize", Authorize().getVector(), Frame::Valid},
        {"default SetAddrFilter", SetAddrFilter().getVector(), Frame::Valid},
        {"default ClearAddrFilter", ClearAddrFilter().getVector(), Frame::Valid},
        {"default KnxFrame", KnxFrame().getVector(), Frame::Valid},
        {"default BusConnStateRequest", BusConnStateRequest().getVector(), Frame::Valid},
        {"default BusConnStateResponse", BusConnStateResponse().getVector(), Frame::Valid},
        {"default AppControl", AppControl().getVector(), Frame::Valid},
        {"local property read", LocalMPropReadRequest().getVector(), Frame::UnknownService},
        {"local property write", LocalMPropWriteResponse().getVector(), Frame::UnknownService},
        {"service 7", packet(7, 0), Frame::UnknownService},
        {"reversed tag", reversedTag, Frame::NotTheTag},
        {"version 0x0101", nextVersion, Frame::WrongVersion},
        {"body length 5, four body octets", packet(4, 5, Bytes(4, 0)), Frame::TooShort},
        {"body length 4, nine body octets", packet(4, 4, Bytes(9, 0)), Frame::Valid},
        {"service 1, body length 1 with its octet", packet(1, 1, {0}), Frame::BodyLengthRefused},
        {"service 1, body length 1 without it", packet(1, 1), Frame::TooShort},
        {"service 2, body length 0", packet(2, 0), Frame::Valid},
        {"service 2, body length 8215", packet(2, 8215, Bytes(8215, 0)), Frame::BodyLengthRefused},
        {"service 2, body length 8216 short of it", packet(2, 8216, Bytes(8215, 0)), Frame::TooShort},
        {"service 3, body length 2", packet(3, 2, Bytes(2, 0)), Frame::BodyLengthRefused},
        {"service 5, body length 2", packet(5, 2, Bytes(2, 0)), Frame::BodyLengthRefused},
        {"service 5, body length 1", packet(5, 1, {1}), Frame::Valid},
        {"service 4, body length 0", packet(4, 0), Frame::Valid},
        {"service 6, body length 300", packet(6, 300, Bytes(300, 0)), Frame::Valid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The frame refers to this array instead of copying it, so the array is a local copy that
        // lives through the check and leaves the table alone.
        Bytes octets = c.octets;
        EXPECT_EQ(Frame::isValid(ZdRpcPacket(octets.data(), octets.size(), Buffer::Reference)), c.code);
    }

    // Eleven octets are one short of the header. The exception depends on the constructor: given
    // octets, it is BufferTooSmallException; given only sizes, it is OutOfBoundsException.
    Bytes eleven(11, 0);
    EXPECT_THROW(ZdRpcPacket(eleven.data(), eleven.size(), Buffer::Reference), BufferTooSmallException);
    EXPECT_THROW(ZdRpcPacket(11, 11), OutOfBoundsException);
}

// The number passed is the octet where the tail begins: 12 directly behind the header, 13 behind
// the telegram length, 18 behind the six addressing octets.
TEST(StackRpcFrameTest, TailsGrowAndNeverShrink)
{
    expectGrowingTail<ZdRpcPacket>(
        12, [](ZdRpcPacket& f, const Buffer& b) { f.setBody(b); }, [](const ZdRpcPacket& f) { return f.getBody(); });
    expectGrowingTail<KnxFrame>(
        13, [](KnxFrame& f, const Buffer& b) { f.setFrame(b); }, [](const KnxFrame& f) { return f.getFrame(); });
    expectGrowingTail<AppControl>(
        12, [](AppControl& f, const Buffer& b) { f.setUserData(b); },
        [](const AppControl& f) { return f.getUserData(); });
    expectGrowingTail<LocalMPropReadResponse>(
        18, [](auto& f, const Buffer& b) { f.setData(b); }, [](const auto& f) { return f.getData(); });
    expectGrowingTail<LocalMPropWriteRequest>(
        18, [](auto& f, const Buffer& b) { f.setData(b); }, [](const auto& f) { return f.getData(); });
    expectGrowingTail<LocalMPropWriteResponse>(
        18, [](auto& f, const Buffer& b) { f.setData(b); }, [](const auto& f) { return f.getData(); });

    // a telegram written behind a 12-octet frame lands at its own offset
    KnxFrame shortFrame(12, 12);
    // The frame ends before its telegram length at octet 12. Writing two octets at 13 extends it
    // to 15 and leaves octet 12 zero. Neither length follows: the body length is still the default
    // 1, with three body octets present.
    shortFrame.setFrame(Buffer(hex("AA BB")));
    EXPECT_EQ(shortFrame.getVector(), packet(4, 1, hex("00 AA BB")));
}

// Unlike the tails above, the mask has a fixed width, so the frame stays at 8228 octets, longer
// input is cut and shorter input throws.
TEST(StackRpcFrameTest, AddressFilter)
{
    SetAddrFilter filter;
    EXPECT_EQ(filter.getSize(), 8228u);
    // The default header already announces the full body: 0x2018 is 8216.
    EXPECT_EQ(filter.getVector(10, 2), hex("20 18"));
    filter.setIndAddr3(0x1203);
    // The third address lies at 12 + 4 + 2 * 2 = 20, and by the same sum the tenth lies at 12 + 4
    // + 2 * 9 = 34.
    EXPECT_EQ(filter.getVector(20, 2), hex("12 03"));
    filter.setIndAddr10(0xFFFE);
    EXPECT_EQ(filter.getVector(34, 2), hex("FF FE"));
    EXPECT_EQ(filter.getIndAddr3(), 0x1203);
    EXPECT_EQ(filter.getIndAddr1(), 0);
    // The count is stored without a check against the ten slots.
    filter.setNumIndAddr(11);
    EXPECT_EQ(filter.getNumIndAddr(), 11);

    // a mask from 9000 octets takes the first 8192; fewer than 8192 are refused
    Bytes mask(9000, 0x00);
    // Markers on both sides of the cut: octet 8191 is the last one taken and octet 8192 the first
    // one dropped.
    mask[0] = 0x81;
    mask[8191] = 0x7E;
    mask[8192] = 0xFF;
    filter.setGrMsk(Buffer(mask));
    EXPECT_EQ(filter.getSize(), 8228u);
    EXPECT_EQ(filter.getGrMsk().getVector(), Bytes(mask.begin(), mask.begin() + 8192));
    EXPECT_THROW(filter.setGrMsk(Buffer(Bytes(8191, 0xFF))), BufferTooSmallException);
    // The refused write was all FF, so 0x81 at octet 36, the first of the mask, shows that the
    // exception came before any mask octet was stored there.
    EXPECT_EQ(filter.get(36), 0x81);

    PropertyCollection form;
    SetAddrFilter::toPropertyCollection(form, 0x5A645263, 0x0100, 2, 0, 0x2018, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                        Buffer(mask));
    EXPECT_EQ(decodedBytes(form, "gr_msk").size(), 9000u); // the static form writes the mask as given
    // The cut to 8192 octets happens when a frame is built from the form, so a form can hold 9000
    // octets while the frame holds 8192.
    const SetAddrFilter built(form);
    EXPECT_EQ(built.getSize(), 8228u);
    EXPECT_EQ(built.getNumIndAddr(), 11);
    EXPECT_EQ(built.getIndAddr10(), 10);
    EXPECT_EQ(built.getGrMsk().getVector(), Bytes(mask.begin(), mask.begin() + 8192));
    form.setProperty("gr_msk", Bytes(8191, 0));
    // The braces matter: as a statement, SetAddrFilter(form) would declare a new variable named
    // form instead of building a frame from the collection. The same holds for the other frames
    // built this way inside EXPECT_THROW.
    EXPECT_THROW(SetAddrFilter{form}, BufferTooSmallException);

    // 12 + 8215 = 8227 octets, one short of the fixed size.
    Bytes shortFilter = packet(2, 0x2018, Bytes(8215, 0));
    EXPECT_THROW(SetAddrFilter(shortFilter.data(), shortFilter.size(), Buffer::Reference), BufferTooSmallException);
}

TEST(StackRpcFrameTest, SetDefaultsRewritesTheHeaderOnly)
{
    for (const auto& r : rows())
    {
        SCOPED_TRACE(r.name);
        // Fills the frame with 0xEE and adds three octets behind the default size, so that a write
        // outside the header, or a change of size, shows in the comparison.
        Bytes octets(r.defaults.size() + 3, 0xEE);
        // The frame works on a copy, so octets still holds the untouched pattern when the expected
        // result is built from it.
        const auto frame = r.makeFromBytes(octets.data(), octets.size(), Buffer::Copy);
        frame->setDefaults();
        Bytes expected = octets;
        // Only the first twelve octets come from the defaults of the class; the body and the
        // surplus octets must keep 0xEE.
        std::copy(r.defaults.begin(), r.defaults.begin() + 12, expected.begin());
        EXPECT_EQ(frame->getVector(), expected);
    }
}

TEST(StackRpcFrameTest, ReadingStopsAtTheFirstFailure)
{
    // the earlier fields have taken their new values when a later one fails
    PropertyCollection knx;
    KnxFrame::toPropertyCollection(knx, 0x01020304, 0x0200, 9, 0x1234, 7, 5, Buffer(hex("11 22")));
    // 256 is one more than the single octet of the telegram length can hold.
    knx.setProperty("telegram_length", 256);
    KnxFrame frame;
    EXPECT_THROW(frame.fromPropertyCollection(knx), Poco::RangeException);
    // The five header fields have been replaced, from the tag 01 02 03 04 to the body length 00
    // 07. The telegram length at octet 12 is still 00 and no tail was added, so a frame whose read
    // threw holds a mix of new and old values.
    EXPECT_EQ(frame.getVector(), hex("01 02 03 04 02 00 00 09 12 34 00 07 00"));
    knx.setProperty("telegram_length", 5);
    // Text is not converted to octets, even when it looks like hex; the telegram length read
    // before it has already been stored.
    knx.setProperty("frame", std::string("11 22"));
    EXPECT_THROW(frame.fromPropertyCollection(knx), Poco::BadCastException);
    EXPECT_EQ(frame.getTelegramLength(), 5);

    PropertyCollection local;
    LocalMPropReadResponse::toPropertyCollection(local, 0x5A645263, 0x0100, 0x01E0, 0, 6, 0x000B, 1, 0x34, 2, 5,
                                                 Buffer(hex("AA")));
    // 300 does not fit the single octet of the start index, and 70000 below does not fit the 16
    // bits of the object type.
    local.setProperty("start_index", 300);
    EXPECT_THROW(LocalMPropReadResponse{local}, Poco::RangeException);
    local.setProperty("start_index", 5);
    local.setProperty("interface_object_type", 70000);
    EXPECT_THROW(LocalMPropReadResponse{local}, Poco::RangeException);
    local.setProperty("interface_object_type", 0x000B);
    local.removeProperty("data");
    LocalMPropReadResponse response;
    // Written as try and catch because the message is checked too: it must name the missing key.
    // ADD_FAILURE covers the case in which nothing is thrown.
    try
    {
        response.fromPropertyCollection(local);
        ADD_FAILURE() << "read without data";
    }
    catch (const Poco::NotFoundException& e)
    {
        EXPECT_EQ(e.message(), "data");
    }
    // The data is read last, so the six addressing octets are already in place, and the frame
    // keeps its default 18 octets.
    EXPECT_EQ(response.getVector(), packet(0x01E0, 6, hex("00 0B 01 34 02 05")));

    PropertyCollection generic = decoded<ZdRpcPacket>(packet(6, 2, hex("01 02")));
    generic.removeProperty("status");
    EXPECT_THROW(ZdRpcPacket{generic}, Poco::NotFoundException);
    generic.setProperty("status", 0);
    // One more than the largest 32-bit value.
    generic.setProperty("packet_id", std::uint64_t{0x100000000});
    EXPECT_THROW(ZdRpcPacket{generic}, Poco::RangeException);
}

// Rendering a frame that is too short must not throw: fields beyond its end become "---". The
// single getter does throw, so code that reads fields directly has to check the size first.
TEST(StackRpcFrameTest, FieldsPastAShortFrameReadAsUnreadable)
{
    const KnxFrame knx(12, 12);
    PropertyCollection c;
    knx.toPropertyCollection(c);
    // The header is complete and decodes as usual. Its body length says 1 although no body octet
    // exists.
    for (const auto& value : header(4, 1))
        tarvo::test::expectDecoded(c, value);
    EXPECT_EQ(c.getProperty("telegram_length").toString(), "---");
    EXPECT_EQ(c.getProperty("frame").toString(), "---");

    const LocalMPropWriteResponse local(12, 12);
    PropertyCollection l;
    local.toPropertyCollection(l);
    for (const auto& value : header(0x01E1, 6))
        tarvo::test::expectDecoded(l, value);
    for (const char* key :
         {"interface_object_type", "object_instance", "property_id", "number_of_elements", "start_index", "data"})
        EXPECT_EQ(l.getProperty(key).toString(), "---") << key;
    EXPECT_THROW(local.getPropertyID(), OutOfBoundsException);
}

TEST(StackRpcFrameTest, CarriedTelegramHidesItsKey)
{
    // The body is the telegram length 16 followed by the 16 octets of the telegram, hence body
    // length 17.
    const Bytes knxOctets = packet(4, 17, concat({{16}, AuthorizeRequest}));
    const PropertyCollection knx = decoded<KnxFrame>(knxOctets);
    EXPECT_EQ(decodedBytes(knx, "frame"), AuthorizeRequestHidden);
    // The raw octets of the whole frame are part of the decoded form as well, so the key has to be
    // zeroed there too, not only in the telegram field.
    EXPECT_EQ(decodedBytes(knx, "frame.data"), packet(4, 17, concat({{16}, AuthorizeRequestHidden})));

    // the generic packet hides it in a service-4 body from the body's second octet on
    const PropertyCollection generic = decoded<ZdRpcPacket>(knxOctets);
    EXPECT_EQ(decodedBytes(generic, "body"), concat({{16}, AuthorizeRequestHidden}));
    EXPECT_EQ(decodedBytes(generic, "frame.data"), decodedBytes(knx, "frame.data"));
    // The same octets under service 6 come back unchanged in the body: the service decides whether
    // the body is read as a telegram.
    const Bytes appOctets = packet(6, 17, concat({{16}, AuthorizeRequest}));
    EXPECT_EQ(decodedBytes(decoded<ZdRpcPacket>(appOctets), "body"), concat({{16}, AuthorizeRequest}));

    // The static form gets the telegram directly, without a frame around it, and must zero the key
    // on its own path.
    PropertyCollection built;
    KnxFrame::toPropertyCollection(built, 0x5A645263, 0x0100, 4, 0, 17, 16, Buffer(AuthorizeRequest));
    EXPECT_EQ(decodedBytes(built, "frame"), AuthorizeRequestHidden);
}
