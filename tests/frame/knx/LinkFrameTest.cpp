/*
 * Pins down how LPDU reads, writes, copies and decodes a link message whose fields shift with its
 * additional information. Octet 1 holds that information's length L, so the control fields,
 * addresses, NPDU length and TPDU sit L octets further on than in the ten-octet form. Views made
 * with Buffer::Reference write into the caller's octets and cannot grow, while an owner grows up
 * to its capacity. The tests take a message through its setters and check the octets, sizes and
 * exceptions, then use it for the APCI, the typed APDU view, the transport kinds and the property
 * collection.
 */
#include "frame/AbstractProtocolFrame.h"
#include "frame/FrameException.h"
#include "frame/knx/Apci.h"
#include "frame/knx/LPDU.h"
#include "support/FrameConformance.h"
#include "support/OctetStrings.h"
#include "support/LogCapture.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// The 10-octet group telegram of the edge cases, with `info` as its additional information.
Bytes groupTelegram(const Bytes& info, const Bytes& apduRest = {})
{
    // The NPDU length counts apduRest alone; the zero TPCI octet before it is not part of the
    // count. With no information and no rest the message has ten octets, with {0x80} as rest
    // eleven and length 1.
    Bytes octets = concat({{0x29, static_cast<std::uint8_t>(info.size())}, info});
    octets = concat({octets, {0xBC, 0xE0, 0x11, 0x01, 0x0A, 0x01, static_cast<std::uint8_t>(apduRest.size()), 0x00}});
    return concat({octets, apduRest});
}

/// "" for a plain buffer, else the class name of the made view.
std::string madeName(const std::shared_ptr<Buffer>& made)
{
    // A null pointer also fails the cast and gives the empty string, so a caller that must tell
    // null from a plain buffer compares the pointer first.
    if (dynamic_cast<const AbstractProtocolFrame*>(made.get()) == nullptr)
        return "";
    PropertyCollection c;
    made->toPropertyCollection(c);
    return c.getProperty("frame.name").toString();
}

} // namespace

TEST(LinkFrameTest, FieldsMoveWithTheAdditionalInformation)
{
    for (const Bytes& info : {Bytes{}, Bytes{0x04, 0x00}})
    {
        SCOPED_TRACE(info.size());
        Bytes octets = groupTelegram(info);
        const LPDU lpdu(octets.data(), octets.size(), Buffer::Reference);
        // index turns a position in the message without additional information into the real one:
        // 2 stays 2 when there is none and becomes 4 behind 04 00.
        EXPECT_EQ(lpdu.index(2), 2 + info.size());
        EXPECT_EQ(lpdu.getMessageCode(), 0x29);
        EXPECT_EQ(lpdu.getAdditionalInfoLength(), info.size());
        EXPECT_EQ(lpdu.getAdditionalInfo(false).getVector(), info);
        EXPECT_EQ(lpdu.getControlField1().get(0), 0xBC);
        EXPECT_EQ(lpdu.getControlField2().get(0), 0xE0);
        // 0xE0 is 1110 0000 in binary: bit 7 is the address type 1, bits 6 to 4 are 110, hop count
        // 6.
        EXPECT_EQ(lpdu.getControlField2().getDestinationAddressType(), 1);
        EXPECT_EQ(lpdu.getControlField2().getHopCount(), 6);
        EXPECT_EQ(lpdu.getSource(), 0x1101);
        EXPECT_EQ(lpdu.getDestination(), 0x0A01);
        EXPECT_EQ(lpdu.getNpdu().getLength(), 0);
        EXPECT_EQ(lpdu.getTpduBuffer(false).getPointer(), octets.data() + 9 + info.size());
        EXPECT_TRUE(lpdu.isValid());
        EXPECT_FALSE(lpdu.hasApdu());
    }
}

TEST(LinkFrameTest, Validity)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        bool valid;
    };
    const Bytes header = groupTelegram({});
    const Case cases[] = {
        {"L_Data.ind", header, true},
        {"L_Data.req", concat({{0x11}, Bytes(header.begin() + 1, header.end())}), true},
        {"L_Data.con", concat({{0x2E}, Bytes(header.begin() + 1, header.end())}), true},
        {"T_Data_Connected.req", concat({{0x41}, Bytes(header.begin() + 1, header.end())}), true},
        {"busmonitor code", concat({{0x2B}, Bytes(header.begin() + 1, header.end())}), false},
        {"raw request code", concat({{0x10}, Bytes(header.begin() + 1, header.end())}), false},
        {"nine octets", Bytes(header.begin(), header.end() - 1), false},
        {"L past the end", concat({{0x29, 0x02}, Bytes(header.begin() + 2, header.end())}), false},
        {"L inside", groupTelegram({0x01, 0x00}), true},
    };
    // The L cases depend on the total size: L 2 in a ten-octet message would need twelve octets
    // and is invalid; groupTelegram adds the two octets, so the same L is valid.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = c.octets;
        EXPECT_EQ(LPDU(octets.data(), octets.size(), Buffer::Reference).isValid(), c.valid);
    }
    EXPECT_FALSE(LPDU().isValid()); // message code 0
    Bytes one{0x29};
    // Without an L octet the place of the TPDU cannot be worked out; both questions must answer
    // false here instead of throwing.
    const LPDU cut(one.data(), one.size(), Buffer::Reference);
    EXPECT_FALSE(cut.isValid());
    EXPECT_FALSE(cut.hasApdu());
}

TEST(LinkFrameTest, DefaultsAndCopies)
{
    const LPDU lpdu;
    EXPECT_EQ(lpdu.getVector(), Bytes(10, 0));
    EXPECT_EQ(lpdu.getCapacity(), 256u);
    EXPECT_EQ(LPDU(0x11).getMessageCode(), 0x11);
    const LPDU fromVector(groupTelegram({}));
    EXPECT_EQ(fromVector.getCapacity(), 10u);

    Bytes octets = groupTelegram({});
    LPDU view(octets.data(), octets.size(), Buffer::Reference);
    LPDU second(view); // a view stays a view
    second.setSource(0x2202);
    EXPECT_EQ(octets[4], 0x22);
    LPDU owner(0x29);
    LPDU deep(owner);
    deep.setSource(0x3303);
    EXPECT_EQ(owner.getSource(), 0);

    // assigning an owner to a view copies; the caller's octets stay as they were
    view = owner;
    EXPECT_EQ(view.getMessageCode(), 0x29);
    // Source 0 now comes from the copied owner. If the assignment had written through the old
    // view, the caller's octet 4 would be 0 as well.
    EXPECT_EQ(view.getSource(), 0);
    EXPECT_EQ(octets[4], 0x22);
}

TEST(LinkFrameTest, MemberViewsWriteThrough)
{
    LPDU lpdu;
    lpdu.getTpdu().setSeqNo(3);
    EXPECT_EQ(lpdu.get(9), 3 << 2);
    lpdu.getControlField1().setPriority(3);
    lpdu.getControlField2().setHopCount(5);
    lpdu.getNpdu().setLength(7);
    // Priority 3 goes to bits 3 and 2 of octet 2 (0x0C), hop count 5 to bits 6 to 4 of octet 3
    // (0x50). Setting the NPDU length to 7 writes the octet alone; the message keeps its ten
    // octets.
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 0, 0x0C, 0x50, 0, 0, 0, 0, 7, 0x0C}));

    // the copy flag gives an owner, else a view
    Buffer copy = lpdu.getControlField1Buffer(true);
    Buffer view = lpdu.getControlField2Buffer(false);
    copy.set(0, 0xFF);
    view.set(0, 0xE0);
    EXPECT_EQ(lpdu.get(2), 0x0C);
    EXPECT_EQ(lpdu.get(3), 0xE0);
    EXPECT_EQ(lpdu.getNpduBuffer(true).getVector(), (Bytes{7}));

    // setters copy the views' octets to their places behind the additional information
    lpdu.setAdditionalInfo(Buffer(Bytes{0x04, 0x00}));
    lpdu.setControlField1(ControlField1());
    lpdu.setControlField2(ControlField2());
    NPDU npdu;
    npdu.setLength(1);
    lpdu.setNPDU(npdu);
    TPDU tpdu;
    set_T_CONNECT_PDU(tpdu);
    lpdu.setTPDU(tpdu);
    // A default ControlField1 is 0xBC and a default ControlField2 is 0x60. They land at 4 and 5
    // instead of 2 and 3, because the two octets of additional information were put in first.
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 2, 0x04, 0x00, 0xBC, 0x60, 0, 0, 0, 0, 1, 0x80}));

    // a message that ends early grows to take the octet
    Bytes head{0x29, 0x00, 0x00};
    LPDU shortMessage(head.data(), head.size(), Buffer::Copy);
    shortMessage.setTPDU(tpdu);
    EXPECT_EQ(shortMessage.getSize(), 10u);
    EXPECT_EQ(shortMessage.get(9), 0x80);
}

TEST(LinkFrameTest, AdditionalInformationGrowsAndShrinks)
{
    LPDU lpdu;
    lpdu.setSource(0x1101);
    lpdu.setAdditionalInfo(Buffer(Bytes{0x04, 0x02, 0x01, 0x02}));
    EXPECT_EQ(lpdu.getSize(), 14u);
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 4, 0x04, 0x02, 0x01, 0x02, 0, 0, 0x11, 0x01, 0, 0, 0, 0}));
    EXPECT_EQ(lpdu.getSource(), 0x1101);
    lpdu.setAdditionalInfo(Buffer(Bytes{0x01, 0x00}));
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 2, 0x01, 0x00, 0, 0, 0x11, 0x01, 0, 0, 0, 0}));
    lpdu.setAdditionalInfo(Buffer());
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 0, 0, 0, 0x11, 0x01, 0, 0, 0, 0}));

    // the move without the length octet
    EXPECT_TRUE(lpdu.resizeAdditionalInfo(3));
    // resizeAdditionalInfo shifts the tail by three but leaves octet 1 at 0. Until the caller
    // writes the length, positions worked out from octet 1 point at the old places.
    EXPECT_EQ(lpdu.getSize(), 13u);
    EXPECT_EQ(lpdu.get(1), 0);
    EXPECT_FALSE(lpdu.resizeAdditionalInfo(0)); // octet 1 still says 0: nothing to move

    // the additional information may reuse the message's own octets
    LPDU again;
    again.setAdditionalInfo(Buffer(Bytes{0x03, 0x01, 0x85}));
    // The argument views octets that the call itself rewrites; the result must be as if they had
    // been read beforehand.
    again.setAdditionalInfo(again.getAdditionalInfo(false));
    EXPECT_EQ(again.getAdditionalInfo(true).getVector(), (Bytes{0x03, 0x01, 0x85}));
}

TEST(LinkFrameTest, AdditionalInformationBeyondItsRoomChangesNothing)
{
    Bytes octets = groupTelegram({});
    LPDU tight(octets.data(), octets.size(), Buffer::Reference);
    // The view covers ten octets with no room behind them. The check must come before the tail is
    // moved, or the caller's octets would be left half changed.
    EXPECT_THROW(tight.setAdditionalInfoLength(2), OutOfBoundsException);
    EXPECT_THROW(tight.setAdditionalInfo(Buffer(Bytes{0x04, 0x00})), OutOfBoundsException);
    EXPECT_EQ(tight.getVector(), groupTelegram({}));
    EXPECT_EQ(octets, groupTelegram({}));

    LPDU room;
    room.setAdditionalInfo(Buffer(Bytes(246, 0xA5))); // 256 octets: the whole room
    EXPECT_EQ(room.getSize(), 256u);
    const Bytes full = room.getVector();
    EXPECT_THROW(room.setAdditionalInfo(Buffer(Bytes(247, 0xA5))), OutOfBoundsException);
    // 256 would exceed the room as well, but it does not fit the length octet either, and the
    // RangeException shows that this check comes first.
    EXPECT_THROW(room.setAdditionalInfo(Buffer(Bytes(256, 0xA5))), Poco::RangeException);
    EXPECT_EQ(room.getVector(), full);
}

TEST(LinkFrameTest, SetApdu)
{
    struct Case
    {
        std::size_t size;
        std::size_t messageSize; // 0: the call throws
        std::uint8_t npduLength;
    };
    // The APDU starts at octet 9, on the TPCI octet: 3 octets give 9 + 3 = 12 in all and NPDU
    // length 2. An empty APDU still leaves the TPCI octet, hence ten octets and length 0.
    const Case cases[] = {{2, 11, 1}, {3, 12, 2}, {256, 265, 255}, {0, 10, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        LPDU lpdu(0x11);
        lpdu.setCapacity(9 + 256); // a default message has room for 247 APDU octets
        // This sets bit 6 (0x40) ahead of the write, so an overwritten TPCI octet would show up as
        // 0x02 instead of 0x42.
        lpdu.getTpdu().setNumbered(1);
        Bytes apdu(c.size, 0x5A);
        if (!apdu.empty())
            apdu[0] = 0x02; // APCI bits 9-8
        lpdu.setAPDU(c.size == 0 ? Buffer() : Buffer(apdu));
        EXPECT_EQ(lpdu.getSize(), c.messageSize);
        EXPECT_EQ(lpdu.getNpdu().getLength(), c.npduLength);
        EXPECT_EQ(lpdu.getTpdu().getNumbered(), 1); // TPCI bits 7-2 stay
        EXPECT_EQ(lpdu.getTpdu().getControlData(), c.size == 0 ? 0 : 2);
        EXPECT_EQ(lpdu.hasApdu(), c.size >= 2);
        if (c.size >= 2)
        {
            EXPECT_EQ(lpdu.getApduBuffer(false).getVector(), concat({{0x42}, Bytes(apdu.begin() + 1, apdu.end())}));
        }
    }

    LPDU lpdu;
    lpdu.setAPDU(Buffer(Bytes{0x00, 0x80, 0x05}));
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0x80, 0x05}));
    // The APCI starts in bits 1 and 0 of octet 9 (00) and goes on with the top bits of octet 10
    // (10): 0010 is 2, a group value write.
    EXPECT_EQ(getApci(lpdu), 2);
    const Bytes written = lpdu.getVector();
    // One octet cannot hold an APCI, and 257 octets would need the length 256, one above what its
    // octet holds. Both are refused with the message unchanged.
    EXPECT_THROW(lpdu.setAPDU(Buffer(Bytes{0x00})), BufferTooSmallException);
    EXPECT_THROW(lpdu.setAPDU(Buffer(Bytes(257, 0))), Poco::RangeException);
    EXPECT_EQ(lpdu.getVector(), written);

    // an APDU that views the message itself, shortened
    lpdu.setAPDU(lpdu.getApduBuffer(false).getBuffer(0, 2));
    EXPECT_EQ(lpdu.getVector(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x80}));

    // an empty APDU on a longer message leaves the TPCI octet
    Bytes octets = groupTelegram({}, {0x80, 0x05, 0x06, 0x07});
    LPDU longer(octets.data(), octets.size(), Buffer::Copy);
    longer.setAPDU(Buffer());
    EXPECT_EQ(longer.getVector(), groupTelegram({}));

    // a default message has room for 256 octets in all
    LPDU roomy;
    // 247 octets from position 9 end exactly at 256; one more is out of bounds although its length
    // would still fit the NPDU octet.
    roomy.setAPDU(Buffer(Bytes(247, 0)));
    EXPECT_EQ(roomy.getSize(), 256u);
    EXPECT_THROW(roomy.setAPDU(Buffer(Bytes(248, 0))), OutOfBoundsException);
    EXPECT_EQ(roomy.getSize(), 256u);

    // over caller octets there is no room to grow
    Bytes tight = groupTelegram({});
    LPDU view(tight.data(), tight.size(), Buffer::Reference);
    EXPECT_THROW(view.setAPDU(Buffer(Bytes{0x00, 0x80})), OutOfBoundsException);
    EXPECT_EQ(tight, groupTelegram({}));
}

TEST(LinkFrameTest, ApciOfTheMessage)
{
    Bytes write = groupTelegram({0x03, 0x01, 0x00}, {0x80});
    EXPECT_EQ(getApci(LPDU(write.data(), write.size(), Buffer::Reference)), 2);
    Bytes tpciOnly = groupTelegram({});
    EXPECT_THROW(getApci(LPDU(tpciOnly.data(), tpciOnly.size(), Buffer::Reference)), BufferTooSmallException);
    Bytes cut(tpciOnly.begin(), tpciOnly.end() - 1);
    // Here even the TPCI octet is gone, which is an access past the end, unlike the message above
    // that has the octet but no APDU.
    EXPECT_THROW(getApci(LPDU(cut.data(), cut.size(), Buffer::Reference)), OutOfBoundsException);
}

TEST(LinkFrameTest, TypedApduView)
{
    LogCapture log({"tarvo.frame.knx.Factory"});
    const LPDU none(0x29);
    // A message without an APDU is an ordinary case: it yields null and writes no log entry.
    EXPECT_EQ(createPolymorphicAPDU(none, false), nullptr);
    LPDU write(0x29);
    write.setAPDU(Buffer(Bytes{0x00, 0x80, 0x05}));
    EXPECT_EQ(madeName(createPolymorphicAPDU(write, false)), "GroupValueWrite");
    EXPECT_TRUE(log.texts().empty());
}

TEST(LinkFrameTest, DataPduKinds)
{
    struct Case
    {
        std::uint8_t control2;
        std::uint16_t destination;
        std::uint8_t tpci;
        bool broadcast;
        bool group;
        bool individual;
    };
    const Case cases[] = {
        {0xE0, 0x0000, 0x00, true, false, false},
        {0xE0, 0x0A01, 0x00, false, true, false},
        {0x60, 0x1105, 0x00, false, false, true},
        {0x60, 0x0000, 0x00, false, false, true},
        {0xE0, 0x0A01, 0x01, false, true, false}, // APCI bits do not count
        {0xE0, 0x0A01, 0x04, false, false, false}, // a tag group PDU
        {0x60, 0x1105, 0x42, false, false, false}, // numbered: connected data
        {0x60, 0x1105, 0x80, false, false, false}, // T_Connect
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{c.control2, c.destination, c.tpci}));
        // Control field 1 is varied, with the system broadcast bit set in 0xBC and clear in 0xAC
        // and 0x00, to show that the result does not depend on it. The two broadcast predicates
        // therefore agree in each row.
        for (const std::uint8_t control1 : {0xBC, 0xAC, 0x00})
        {
            LPDU lpdu(0x29);
            lpdu.set(2, control1);
            lpdu.set(3, c.control2);
            lpdu.setDestination(c.destination);
            lpdu.set(9, c.tpci);
            EXPECT_EQ(is_T_DATA_BROADCAST_PDU(lpdu), c.broadcast);
            EXPECT_EQ(is_T_DATA_SYSTEM_BROADCAST_PDU(lpdu), c.broadcast);
            EXPECT_EQ(is_T_DATA_GROUP_PDU(lpdu), c.group);
            EXPECT_EQ(is_T_DATA_INDIVIDUAL_PDU(lpdu), c.individual);
        }
    }
    Bytes cut{0x29, 0x00, 0xBC, 0xE0, 0x11};
    // A message cut inside its source has no destination or TPCI octet; false would read as
    // another kind of PDU, so the call throws.
    EXPECT_THROW(is_T_DATA_GROUP_PDU(LPDU(cut.data(), cut.size(), Buffer::Reference)), OutOfBoundsException);
}

TEST(LinkFrameTest, DecodedForm)
{
    // RF additional information, system broadcast (control field 1 bit 4 clear), a group value write
    const Bytes rf{0x02, 0x08, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x03};
    Bytes octets = concat({{0x29, 0x0A}, rf});
    // 0xAC is 1010 1100: bit 4 is 0 for system broadcast, and bits 3 and 2 give priority 3. With 2
    // octets of head, 10 of information and 9 here the message has 21.
    octets = concat({octets, {0xAC, 0xE0, 0x11, 0x05, 0x0A, 0x01, 0x01, 0x00, 0x81}});
    const LPDU lpdu(octets.data(), octets.size(), Buffer::Reference);

    PropertyCollection c;
    c.setProperty("apdu.apci", std::string("kept"));
    c.setPropertyMeta("caller.description", std::string("mine"));
    lpdu.toPropertyCollection(c);

    expectDecoded(c, {"additional_info_length", v8(10)});
    expectDecoded(c, {"additional_info.frame.name", vtext("AdditionalInfo")});
    expectDecoded(c, {"additional_info.0_info.type:description", vtext("RF Info")});
    expectDecoded(c, {"additional_info.0_info.info:description", vtext("SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi")});
    expectDecoded(c, {"additional_info.#_info", Poco::Dynamic::Var(std::uint32_t{1})});
    EXPECT_EQ(tarvo::utility::PropertyMeta::getDescription(c, "additional_info.0_info", ""), "1. Info");
    EXPECT_EQ(c.getPropertyMeta("caller.description", "").toString(), "mine"); // the caller's metadata stays
    expectDecoded(c, {"npdu.length", v8(1)});
    expectDecoded(c, {"npdu.frame.name", vtext("NPDU")});
    expectDecoded(c, {"tpdu.seq_no", v8(0)});
    expectDecoded(c, {"apdu.frame.name", vtext("GroupValueWriteShort")});
    expectDecoded(c, {"apdu.apci", vtext("kept")}); // a key already held keeps its value
    expectDecoded(c, {"control_field_1.system_broadcast_flag", v8(0)});
    expectDecoded(c, {"control_field_1.priority", v8(3)});
    expectDecoded(c, {"control_field_2.hop_count", v8(6)});
    expectDecoded(c, {"frame.name", vtext("LPDU")});
    expectDecoded(c, {"frame.protocol", vtext("knx")});
    expectDecoded(c, {"message_code", v8(0x29)});
    expectDecoded(c, {"source", v16(0x1105)});
    expectDecoded(c, {"destination", v16(0x0A01)});
    expectDecoded(c, {"frame.data", vbytes(octets)});
    expectDecoded(c, {"frame.size", Poco::Dynamic::Var(std::uint64_t{octets.size()})});
    EXPECT_FALSE(c.hasPropertyKey("control_field_1.frame_type_flag.enum.count")); // no nested metadata

    PropertyCollection s;
    LPDU::toPropertyCollection(s, 0x11, 0x1101, 0x0A01);
    std::vector<std::string> keys;
    s.keys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"destination", "message_code", "source"}));
    expectDecoded(s, {"source", v16(0x1101)});
}

TEST(LinkFrameTest, DecodedFormSurvivesFaultyParts)
{
    // an unsupported APCI: a plain buffer under "apdu", every other key as usual
    Bytes unsupported = groupTelegram({}, {0xC5});
    // Bits 1 and 0 of the TPCI octet are the top of the APCI, so 03 C5 reads as 0x3C5.
    unsupported[9] = 0x03;
    PropertyCollection u;
    LPDU(unsupported.data(), unsupported.size(), Buffer::Reference).toPropertyCollection(u);
    expectDecoded(u, {"apdu.frame.data", vbytes({0x03, 0xC5})});
    EXPECT_FALSE(u.hasPropertyKey("apdu.frame.name"));
    expectDecoded(u, {"control_field_2.hop_count", v8(6)});

    // no APDU: no "apdu." key
    Bytes none = groupTelegram({});
    PropertyCollection n;
    LPDU(none.data(), none.size(), Buffer::Reference).toPropertyCollection(n);
    EXPECT_FALSE(n.hasPropertyKey("apdu.frame.data"));
    expectDecoded(n, {"tpdu.frame.name", vtext("TPDU")});

    // a message that ends behind its addresses: the parts past the end add nothing
    Bytes cut(none.begin(), none.begin() + 8);
    PropertyCollection t;
    LPDU(cut.data(), cut.size(), Buffer::Reference).toPropertyCollection(t);
    EXPECT_FALSE(t.hasPropertyKey("npdu.length"));
    EXPECT_FALSE(t.hasPropertyKey("tpdu.seq_no"));
    expectDecoded(t, {"control_field_1.priority", v8(3)});
    expectDecoded(t, {"destination", v16(0x0A01)});

    // L past the end: no additional information, no control fields; the addresses cannot be read
    Bytes past = none;
    // L 32 puts the source at 4 + 32 = 36 in a ten-octet message. Parts that do not fit are left
    // out quietly, but an address that cannot be read ends the decoding with an exception.
    past[1] = 0x20;
    PropertyCollection p;
    EXPECT_THROW(LPDU(past.data(), past.size(), Buffer::Reference).toPropertyCollection(p), OutOfBoundsException);
    EXPECT_FALSE(p.hasPropertyKey("additional_info.frame.name"));
    EXPECT_FALSE(p.hasPropertyKey("control_field_1.priority"));

    Bytes one{0x29};
    PropertyCollection o;
    EXPECT_THROW(LPDU(one.data(), one.size(), Buffer::Reference).toPropertyCollection(o), OutOfBoundsException);
}

TEST(LinkFrameTest, KeyWriteShowsZeros)
{
    const Bytes key{0xDE, 0xAD, 0xBE, 0xEF};
    Bytes octets = groupTelegram({0x03, 0x01, 0x00}, concat({{0xD3, 0x01}, key}));
    // Twelve is 9 plus the three octets of additional information. groupTelegram writes 0 there,
    // and 03 D3 is needed to make the APDU a KeyWrite.
    octets[12] = 0x03; // TPCI with APCI bits 9-8
    const LPDU lpdu(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection c;
    lpdu.toPropertyCollection(c);
    Bytes hidden = octets;
    // The key is the last thing in the message. It has to be zeroed in the outer frame.data and in
    // the nested one under apdu, since both show the same octets.
    std::fill(hidden.end() - 4, hidden.end(), 0);
    expectDecoded(c, {"frame.data", vbytes(hidden)});
    expectDecoded(c, {"apdu.frame.name", vtext("KeyWrite")});
    expectDecoded(c, {"apdu.frame.data", vbytes({0x03, 0xD3, 0x01, 0, 0, 0, 0})});
    expectDecoded(c, {"apdu.key", vtext("********")});
    EXPECT_EQ(lpdu.getVector(), octets); // the message itself is left alone
}
