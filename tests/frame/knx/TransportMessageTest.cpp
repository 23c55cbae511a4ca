/*
 * Checks a transport-layer message class against hand-built octets: which messages count as valid,
 * what they decode to, and how the PDU moves when additional information is put in or taken out. A
 * local helper lays out the octets. The tests then put a Transport over them by reference, or
 * decode them into a PropertyCollection and compare single keys. Octet 1 gives the length of the
 * additional information, so the positions behind it shift by that amount. A message over caller
 * octets cannot outgrow them, while an owning one can.
 */
#include "frame/FrameException.h"
#include "frame/knx/Transport.h"
#include "support/FrameConformance.h"
#include "support/OctetStrings.h"
#include "utility/PropertyCollection.h"
#include "utility/PropertyMeta.h"

#include <Poco/Exception.h>

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using namespace tarvo::test;
using tarvo::utility::PropertyCollection;

namespace {

/// A transport-layer message with the given code, additional information and PDU (from its TPCI).
Bytes transport(std::uint8_t code, const Bytes& info, const Bytes& pdu)
{
    // With code 0x41, no information and the PDU 00 80 the result is 41 00, six zero octets, 01,
    // 00 80: eleven octets.
    Bytes octets = concat({{code, static_cast<std::uint8_t>(info.size())}, info});
    // The length octet does not count the TPCI, so a PDU of two octets is stored as 1. The PDU
    // must not be empty: its length would wrap to 255.
    octets = concat({octets, {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(pdu.size() - 1)}});
    return concat({octets, pdu});
}

// A type octet, a length octet of 8 and the eight octets it counts, so a message carrying this
// block is ten octets longer.
const Bytes RfBlock{0x02, 0x08, 0x02, 0x00, 0xFA, 0x12, 0x34, 0x56, 0x78, 0x03};

} // namespace

TEST(TransportMessageTest, ValidityByMessageCodeAndSize)
{
    struct Case
    {
        const char* what;
        Bytes octets;
        bool valid;
    };
    // The smallest valid size is ten octets plus the additional information. Behind the RF block
    // that makes 20, which the helper's message just reaches, while the message of twelve octets
    // with length octet 0x0A falls short. Codes 0x29 and 0xFC fail although their size would do.
    const std::vector<Case> cases = {
        {"T_Data_Connected.req", transport(0x41, {}, {0x00, 0x80}), true},
        {"T_Data_Individual.req", transport(0x4A, {}, {0x00, 0x80}), true},
        {"T_Data_Connected.ind", transport(0x89, {}, {0x00}), true},
        {"T_Data_Individual.ind", transport(0x94, {}, {0x00}), true},
        {"L_Data.ind", transport(0x29, {}, {0x00, 0x80}), false},
        {"M_PropRead.req", transport(0xFC, {}, {0x00, 0x80}), false},
        {"nine octets", Bytes{0x89, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"ten octets behind an RF block", transport(0x41, RfBlock, {0x00}), true},
        {"an RF block that the message does not hold whole", Bytes{0x41, 0x0A, 0x02, 0x08, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"one octet", Bytes{0x41}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case is const, so the view needs a local mutable copy, which has to outlive it.
        Bytes octets = c.octets;
        EXPECT_EQ(Transport(octets.data(), octets.size(), Buffer::Reference).isValid(), c.valid);
    }
    // A default message already has the ten octets it needs and lacks only a valid code, so
    // setting the code is enough to make it valid.
    Transport fresh;
    EXPECT_EQ(fresh.getVector(), Bytes(10, 0));
    EXPECT_EQ(fresh.getCapacity(), 256u);
    EXPECT_FALSE(fresh.isValid());
    fresh.setMessageCode(0x41);
    EXPECT_TRUE(fresh.isValid());
    EXPECT_EQ(Transport(0x94).getMessageCode(), 0x94);
}

TEST(TransportMessageTest, NumberedByMessageCode)
{
    // The TPCI octet is 0x00 in each row, so the numbered flag can only come from the message
    // code. Code 0x29 is not valid for this class but still decodes, with 0.
    const std::vector<std::pair<std::uint8_t, std::int32_t>> codes = {{0x41, 1}, {0x4A, 0}, {0x89, 1}, {0x94, 0}, {0x29, 0}};
    for (const auto& [code, numbered] : codes)
    {
        SCOPED_TRACE(static_cast<int>(code));
        const PropertyCollection c = decodedOver<Transport>(transport(code, {}, {0x00, 0x80}));
        EXPECT_EQ(c.getProperty("tpdu.numbered").extract<std::int32_t>(), numbered);
        EXPECT_EQ(c.getProperty("tpdu.data_control_flag").extract<std::int32_t>(), 0);
        expectDecoded(c, {"message_code", v8(code)});
    }
}

TEST(TransportMessageTest, DecodedForm)
{
    const Bytes octets = transport(0x41, {}, {0x00, 0x80});
    PropertyCollection c = decodedOver<Transport>(octets);
    expectDecoded(c, {"frame.name", vtext("Transport")});
    expectDecoded(c, {"frame.protocol", vtext("knx")});
    expectDecoded(c, {"additional_info_length", v8(0)});
    expectDecoded(c, {"additional_info.frame.name", vtext("AdditionalInfo")});
    expectDecoded(c, {"npdu.length", v8(1)});
    expectDecoded(c, {"npdu.frame.name", vtext("NPDU")});
    expectDecoded(c, {"apdu.frame.name", vtext("GroupValueWriteShort")});
    expectDecoded(c, {"frame.data", vbytes(octets)});
    expectDecoded(c, {"frame.size", v64(octets.size())});
    EXPECT_FALSE(c.hasPropertyKey("source")); // the link frame's fields are not interpreted

    // ten octets: no APDU behind the TPCI octet
    Bytes ten = transport(0x94, {}, {0x00});
    // With a length octet of 0 the PDU is the TPCI alone. The APDU buffer starts at that octet, so
    // it is not empty even though hasApdu() is false.
    const Transport short10(ten.data(), ten.size(), Buffer::Reference);
    EXPECT_FALSE(short10.hasApdu());
    EXPECT_EQ(short10.getApduBuffer(false).getVector(), Bytes{0x00});
    PropertyCollection s = decodedOver<Transport>(ten);
    EXPECT_FALSE(s.hasPropertyKey("apdu.frame.name"));
    expectDecoded(s, {"npdu.length", v8(0)});

    // behind an RF block: the blocks and their descriptions, the caller's metadata kept
    PropertyCollection rf;
    // Set before decoding, to show that toPropertyCollection() adds to the collection's metadata
    // and does not replace it.
    rf.setPropertyMeta("caller.description", std::string("mine"));
    Bytes withRf = transport(0x4A, RfBlock, {0x00, 0x80});
    Transport(withRf.data(), withRf.size(), Buffer::Reference).toPropertyCollection(rf);
    expectDecoded(rf, {"additional_info.0_info.type:description", vtext("RF Info")});
    expectDecoded(rf, {"additional_info.0_info.info:description", vtext("DO/SN=00 FA 12 34 56 78 LFN=3 Bat=Ok Dir=Bi")});
    // The key counts blocks from 0, the description from 1.
    EXPECT_EQ(tarvo::utility::PropertyMeta::getDescription(rf, "additional_info.0_info", ""), "1. Info");
    EXPECT_EQ(rf.getPropertyMeta("caller.description", "").toString(), "mine");
    expectDecoded(rf, {"apdu.frame.name", vtext("GroupValueWriteShort")});

    // fewer than 2 octets: OutOfBoundsException where the length octet is read
    Bytes one{0x41};
    PropertyCollection o;
    // Decoding writes as it goes: the code from octet 0 is already in the collection when reading
    // octet 1 throws, and it stays there.
    EXPECT_THROW(Transport(one.data(), one.size(), Buffer::Reference).toPropertyCollection(o), OutOfBoundsException);
    expectDecoded(o, {"message_code", v8(0x41)});
    EXPECT_FALSE(o.hasPropertyKey("additional_info_length"));

    // an APDU past a length octet that misstates the additional information: the rest still decodes
    Bytes past = transport(0x41, {}, {0x00, 0x80});
    // 0x30 claims 48 octets of information in a message of eleven, which would put the NPDU length
    // at octet 8 + 48 = 56. Parts that cannot be reached are left out, but the claimed length is
    // still reported.
    past[1] = 0x30;
    PropertyCollection p = decodedOver<Transport>(past);
    EXPECT_FALSE(p.hasPropertyKey("additional_info.frame.name"));
    EXPECT_FALSE(p.hasPropertyKey("npdu.length"));
    expectDecoded(p, {"additional_info_length", v8(0x30)});
}

TEST(TransportMessageTest, KeyOctetsReadAsZero)
{
    const Bytes key{0xDE, 0xAD, 0xBE, 0xEF};
    const Bytes octets = transport(0x4A, {}, concat({{0x03, 0xD3, 0x01}, key})); // A_Key_Write
    const PropertyCollection c = decodedOver<Transport>(octets);
    Bytes hidden = octets;
    // The key is the last four octets of the message. It has to be blanked in the raw frame.data
    // as well as in apdu.key, or it would still show there.
    std::fill(hidden.end() - 4, hidden.end(), 0);
    expectDecoded(c, {"frame.data", vbytes(hidden)});
    expectDecoded(c, {"apdu.frame.name", vtext("KeyWrite")});
    expectDecoded(c, {"apdu.key", vtext("********")});
}

TEST(TransportMessageTest, AdditionalInformationMovesThePdu)
{
    Transport t(0x41);
    // Octets 2 to 9 hold their own index, so the later comparisons show where each one has moved.
    for (std::size_t i = 2; i < 10; ++i)
        t.set(i, static_cast<std::uint8_t>(i));
    t.setAdditionalInfo(Buffer(RfBlock));
    EXPECT_EQ(t.getSize(), 20u);
    EXPECT_EQ(t.getAdditionalInfoLength(), 10);
    EXPECT_EQ(t.getAdditionalInfo(true).getVector(), RfBlock);
    EXPECT_EQ(t.getVector(), concat({{0x41, 0x0A}, RfBlock, {2, 3, 4, 5, 6, 7, 8, 9}}));
    // index() maps a position in a message without additional information to the real one: 8 + 10
    // = 18.
    EXPECT_EQ(t.index(8), 18u);
    EXPECT_EQ(t.getNpdu().getLength(), 8); // octet 18
    EXPECT_EQ(t.getTpdu().get(0), 9);       // octet 19
    EXPECT_TRUE(t.isValid());

    // shrinking by more octets than follow, and an unchanged length that reports false
    EXPECT_FALSE(t.resizeAdditionalInfo(10));
    // Ten octets are removed while only eight lie behind them, so the gap is wider than the block
    // that moves down.
    t.setAdditionalInfoLength(0);
    EXPECT_EQ(t.getVector(), (Bytes{0x41, 0x00, 2, 3, 4, 5, 6, 7, 8, 9}));

    // more than the length octet counts: nothing written
    const Bytes before = t.getVector();
    EXPECT_THROW(t.setAdditionalInfo(Buffer(Bytes(256, 0x01))), Poco::RangeException);
    EXPECT_EQ(t.getVector(), before);

    // a message over caller octets has no room to grow
    Bytes caller = transport(0x41, {}, {0x00, 0x80});
    Transport view(caller.data(), caller.size(), Buffer::Reference);
    // The view has exactly the eleven octets of the caller's array. The failed call must leave the
    // length octet alone too, which the comparison after it checks.
    EXPECT_THROW(view.setAdditionalInfoLength(4), OutOfBoundsException);
    EXPECT_EQ(view.getVector(), caller);

    // short messages: the member views and the APDU past the end
    Bytes eight(caller.begin(), caller.begin() + 8);
    // Eight octets end just before the NPDU length at octet 8. The getters throw, whereas
    // hasApdu() answers false.
    const Transport cut(eight.data(), eight.size(), Buffer::Reference);
    EXPECT_THROW(cut.getNpdu(), OutOfBoundsException);
    EXPECT_THROW(cut.getTpdu(), OutOfBoundsException);
    EXPECT_THROW(cut.getApduBuffer(false), OutOfBoundsException);
    EXPECT_FALSE(cut.hasApdu());

    // copies: an owner is copied deeply, the member views start fresh
    const Transport copy(t);
    // Changing the source after the copy shows that the two share no octets.
    t.setMessageCode(0x94);
    EXPECT_EQ(copy.getMessageCode(), 0x41);
    Transport assigned;
    assigned = copy;
    EXPECT_EQ(assigned.getVector(), copy.getVector());
    EXPECT_EQ(assigned.getApduBuffer(true).getVector(), (Bytes{9}));
}
