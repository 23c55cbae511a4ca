/*
 * Tests the single-octet transport frames and GenericMessage at the level of bits, without going
 * through the telegram factory. The cases start from known octets, call setters or conversions,
 * and compare the whole octet, so a setter that touches a neighbouring field is noticed. They also
 * fix how values that are too large are cut, what the defaults overwrite, and what state a frame
 * is left in when reading properties fails.
 */
#include "frame/FrameException.h"
#include "frame/knx/ControlField1.h"
#include "frame/knx/ControlField2.h"
#include "frame/knx/GenericMessage.h"
#include "frame/knx/NPDU.h"
#include "frame/knx/TPDU.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes the raw octet past the field setters, so a test can start from any bit pattern, including
// ones no setter would make.
TPDU tpduOf(std::uint8_t octet)
{
    TPDU tpdu;
    tpdu.set(0, octet);
    return tpdu;
}

/// One transport PDU kind: its setter, the octet it makes from 0x00 and from 0xFF, and,
/// where the TPDU alone decides, its test with octets it accepts and refuses.
struct KindRow
{
    const char* name;
    TpduKind kind;
    // A std::function so that plain setters and lambdas fit one column; the numbered kinds need a
    // lambda to pass their sequence number, here 5.
    std::function<void(TPDU&)> set;
    // The two results together show which bits a setter owns. Connected gives 0x54 and 0x57, so
    // the low two bits are kept; acknowledge gives 0xD6 both times, so the whole octet is written.
    std::uint8_t fromZero;
    std::uint8_t fromOnes;
    // Null for broadcast, system broadcast, group and individual, which give the same octets and
    // so cannot be told apart by the TPDU.
    std::function<bool(const TPDU&)> test;
    Bytes accepted;
    Bytes refused;
};

} // namespace

TEST(TransportFrameTest, TheTenTransportPduKinds)
{
    // With sequence number 5, acknowledge is 11 0101 10 in binary, or 0xD6: two flag bits, four
    // sequence bits, two control bits. Negative acknowledge differs only in the last bit, giving
    // 0xD7.
    const std::vector<KindRow> kinds = {
        {"broadcast", TpduKind::DataBroadcast, set_T_DATA_BROADCAST_PDU, 0x00, 0x03, nullptr, {}, {}},
        {"system broadcast", TpduKind::DataSystemBroadcast, set_T_DATA_SYSTEM_BROADCAST_PDU, 0x00, 0x03, nullptr, {}, {}},
        {"group", TpduKind::DataGroup, set_T_DATA_GROUP_PDU, 0x00, 0x03, nullptr, {}, {}},
        {"tag group", TpduKind::DataTagGroup, set_T_DATA_TAG_GROUP_PDU, 0x04, 0x07, is_T_DATA_TAG_GROUP_PDU,
         {0x04, 0x07}, {0x00, 0x08, 0x44, 0x84}},
        {"individual", TpduKind::DataIndividual, set_T_DATA_INDIVIDUAL_PDU, 0x00, 0x03, nullptr, {}, {}},
        {"connected", TpduKind::DataConnected, [](TPDU& t) { set_T_DATA_CONNECTED_PDU(t, 5); }, 0x54, 0x57,
         is_T_DATA_CONNECTED_PDU, {0x40, 0x7F, 0x54}, {0x00, 0x3F, 0xC0}},
        {"connect", TpduKind::Connect, set_T_CONNECT_PDU, 0x80, 0x80, is_T_CONNECT_PDU, {0x80},
         {0x84, 0x81, 0xC0, 0x00}},
        {"disconnect", TpduKind::Disconnect, set_T_DISCONNECT_PDU, 0x81, 0x81, is_T_DISCONNECT_PDU, {0x81},
         {0x80, 0x85, 0xC1}},
        {"acknowledge", TpduKind::Ack, [](TPDU& t) { set_T_ACK_PDU(t, 5); }, 0xD6, 0xD6, is_T_ACK_PDU,
         {0xC2, 0xFE, 0xD6}, {0xC3, 0x82, 0x42}},
        {"negative acknowledge", TpduKind::Nack, [](TPDU& t) { set_T_NACK_PDU(t, 5); }, 0xD7, 0xD7, is_T_NACK_PDU,
         {0xC3, 0xFF}, {0xC2, 0x83}},
    };
    ASSERT_EQ(kinds.size(), 10u);
    for (const KindRow& k : kinds)
    {
        SCOPED_TRACE(k.name);
        TPDU zero = tpduOf(0x00);
        k.set(zero);
        EXPECT_EQ(zero.get(0), k.fromZero);
        TPDU ones = tpduOf(0xFF);
        k.set(ones);
        EXPECT_EQ(ones.get(0), k.fromOnes);
        EXPECT_TRUE(isTpduKind(zero, k.kind));
        EXPECT_TRUE(isTpduKind(ones, k.kind));
        EXPECT_EQ(tpduPattern(k.kind).kind, k.kind);
        // Calling an empty std::function would throw, so kinds without a test of their own stop
        // here, after the checks through isTpduKind.
        if (!k.test)
            continue;
        EXPECT_TRUE(k.test(zero));
        // The octet is cast to int for the message because a std::uint8_t would be printed as a
        // character.
        for (std::uint8_t octet : k.accepted)
            EXPECT_TRUE(k.test(tpduOf(octet))) << static_cast<int>(octet);
        for (std::uint8_t octet : k.refused)
            EXPECT_FALSE(k.test(tpduOf(octet))) << static_cast<int>(octet);
    }

    // the numbered kinds take the sequence number as given, cut to four bits
    TPDU numbered;
    set_T_ACK_PDU(numbered, 0x13);
    EXPECT_EQ(numbered.getSeqNo(), 3);
    // A value outside the ten kinds must throw instead of yielding some pattern.
    EXPECT_THROW(tpduPattern(static_cast<TpduKind>(10)), InvalidRangeException);
}

TEST(TransportFrameTest, SettersCutToTheFieldAndKeepTheOtherBits)
{
    TPDU tpdu;
    // 0x13 is cut to 3 and lands in bits 5 to 2 as 0x0C; control data 6 is cut to 2 in the low
    // bits, which together make 0x0E.
    tpdu.setSeqNo(0x13);
    EXPECT_EQ(tpdu.getSeqNo(), 3);
    tpdu.setControlData(6);
    EXPECT_EQ(tpdu.getControlData(), 2);
    EXPECT_EQ(tpdu.get(0), 0x0E);

    ControlField1 c1;
    EXPECT_EQ(c1.get(0), 0xBC);
    c1.setPriority(7);
    EXPECT_EQ(c1.getPriority(), 3);
    c1.set(0, 0x40); // bit 6 belongs to no field
    // The repeat flag is bit 5, and the confirm flag keeps only the lowest bit of 3, so 0x40
    // becomes 0x61.
    c1.setRepeatFlag(1);
    c1.setConfirmFlag(3);
    EXPECT_EQ(c1.get(0), 0x61);
    // Defaults are written field by field, so bit 6 survives: 0xBC with 0x40 is 0xFC.
    c1.setDefaults();
    EXPECT_EQ(c1.get(0), 0xFC);

    ControlField2 c2;
    EXPECT_EQ(c2.get(0), 0x60);
    c2.setHopCount(9);
    EXPECT_EQ(c2.getHopCount(), 1);
    c2.setExtendedFrameFormat(0x1F);
    EXPECT_EQ(c2.getExtendedFrameFormat(), 0xF);
    // Only bits 6 to 4 are reset, to 6, so 0x8F becomes 0xEF and the other fields keep their ones.
    c2.set(0, 0x8F);
    c2.setDefaults(); // the hop count alone
    EXPECT_EQ(c2.get(0), 0xEF);
}

TEST(TransportFrameTest, ControlFieldOneListsTheFrameTypes)
{
    Bytes octets{0x3C, 0x11, 0x22, 0x33};
    // Refers to the array without copying it, so the array has to outlive the field.
    const ControlField1 field(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection c;
    field.toPropertyCollection(c);
    // The size is that of the whole buffer, not of the one octet the field uses. Poco's extract
    // demands the exact stored type, so these lines check the types as well as the values.
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), 4u);
    EXPECT_EQ(c.getProperty("frame_type_flag").extract<std::uint8_t>(), 0);
    EXPECT_EQ(c.getPropertyMeta("frame_type_flag.enum.count", 0).convert<int>(), 2);
    EXPECT_EQ(c.getPropertyMeta("frame_type_flag.enum.0.key", "").toString(), "Extended Frame");
    EXPECT_EQ(c.getPropertyMeta("frame_type_flag.enum.1.key", "").toString(), "Standard Frame");
    EXPECT_EQ(c.getPropertyMeta("frame_type_flag.enum.1.value", "").toString(), "1");

    PropertyCollection s;
    // The static overload takes loose values and has no frame behind it, so it neither cuts 9 to
    // the two priority bits nor adds frame properties.
    ControlField1::toPropertyCollection(s, 1, 1, 0, 9, 0, 0);
    EXPECT_EQ(s.getProperty("priority").extract<std::uint8_t>(), 9); // as passed
    EXPECT_FALSE(s.hasPropertyKey("frame.name"));
}

TEST(TransportFrameTest, GenericMessageDataGrowsAndNeverShrinks)
{
    GenericMessage message(5, 5);
    message.setMessageCode(0xFC);
    message.set(4, 0x44);
    // Three octets go in after the message code, and the fifth octet keeps 0x44 since the frame is
    // not shortened. Six octets then need 1 + 6 = 7, so it grows.
    message.setData(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(message.getVector(), (Bytes{0xFC, 1, 2, 3, 0x44}));
    message.setData(Buffer(Bytes{9, 9, 9, 9, 9, 9}));
    EXPECT_EQ(message.getSize(), 7u);

    const GenericMessage empty;
    EXPECT_EQ(empty.getData().getSize(), 0u);
    PropertyCollection s;
    GenericMessage::toPropertyCollection(s, 0x29, Buffer(Bytes{7}));
    EXPECT_EQ(s.getProperty("data").extract<Bytes>(), (Bytes{7}));
}

TEST(TransportFrameTest, UnconvertibleValueLeavesTheOctet)
{
    NPDU npdu;
    npdu.setLength(4);
    PropertyCollection c;
    // 300 does not fit the 8-bit length. The conversion fails before anything is written, so the 4
    // set earlier remains.
    c.setProperty("length", 300);
    EXPECT_THROW(npdu.fromPropertyCollection(c), Poco::Exception);
    EXPECT_EQ(npdu.getLength(), 4);

    // fields before the failure keep their new values
    TPDU tpdu;
    PropertyCollection partial;
    partial.setProperty("data_control_flag", 1);
    partial.setProperty("numbered", 1);
    // The sequence number is missing, which is an error here, unlike in the factory, where an
    // absent key keeps its default. The two flags already read stay set as bits 7 and 6, hence
    // 0xC0.
    EXPECT_THROW(tpdu.fromPropertyCollection(partial), Poco::NotFoundException);
    EXPECT_EQ(tpdu.get(0), 0xC0);
}
