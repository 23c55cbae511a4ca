/*
 * Exercises the fields of a KNX telegram, from a single control octet up to a whole cEMI frame.
 * The control fields and the TPCI/APCI pair are tested alone, by setting or reading octets and
 * comparing what they write back. The frame tests then look at values derived from several fields,
 * such as NPDU length, address kind and transport service. Several tests keep changing one object,
 * so the order of their steps matters.
 */
#include "support/TelegramBytes.h"

#include "knx/ControlField.h"
#include "knx/ExtendedControlField.h"
#include "knx/GenericTelegram.h"
#include "knx/TpciApci.h"
#include "knx/TransportLayerPdu.h"
#include "knx/cemi/Frame.h"

#include <gtest/gtest.h>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using CemiData = GenericTelegram<cemi::Frame, 0x11, true, true>;

} // namespace

TEST(KnxControlField, DefaultsAndBitLayout)
{
    // 0xBC is the sum of bit 7 (standard frame), bit 5 (repeat), bit 4 (broadcast) and priority 3
    // in bits 2 and 3.
    ControlField c1;
    EXPECT_EQ(written(c1), hex("BC"));
    EXPECT_TRUE(c1.isStandardFrame());
    EXPECT_TRUE(c1.isBroadcast());
    EXPECT_EQ(c1.getPriority(), 3);

    c1.set(0x3C);
    EXPECT_TRUE(c1.isExtendedFrame());
    c1.read(hex("40"));
    EXPECT_EQ(written(c1), hex("00")) << "bit 6 is not kept";

    // 0xAF clears bit 4 and sets bits 0 and 1, so three accessors must show the opposite of the
    // defaults.
    c1.set(0xAF);
    EXPECT_EQ(c1.getRepeatFlag(), 1);
    EXPECT_TRUE(c1.isSystemBroadcast());
    EXPECT_EQ(c1.getAcknowledgeRequestFlag(), 1);
    EXPECT_EQ(c1.getConfirmFlag(), 1);
    c1.setDefaults();
    EXPECT_EQ(c1.get(), 0xBC);

    ExtendedControlField c2;
    EXPECT_EQ(written(c2), hex("60"));
    c2.set(0xE5);
    EXPECT_TRUE(c2.isGroupAddress());
    EXPECT_EQ(c2.getHopCount(), 6);
    EXPECT_EQ(c2.getExtendedFrameFormat(), 5);
    EXPECT_EQ(c2.get(), 0xE5);
    // 0x0F is cut to 7, and 0x70 replaces the 0x60 inside 0xE5. The group bit and format 5 stay.
    c2.setHopCount(0x0F);
    EXPECT_EQ(c2.get(), 0xF5) << "only the low three bits of the hop count reach the octet";
}

TEST(KnxTpciApci, ControlAndDataFrames)
{
    TpciApci control;
    EXPECT_EQ(control.read(hex("81")), 1u);
    EXPECT_TRUE(control.isControlFrame());
    EXPECT_EQ(control.getControlData(), 1);
    EXPECT_EQ(written(control), hex("81"));

    TpciApci data;
    data.read(hex("00 80"));
    EXPECT_TRUE(data.isDataFrame());
    EXPECT_EQ(data.getApci(), 0x080);
    EXPECT_EQ(data.getApciData(), 0);
    data.read(hex("00 81"));
    EXPECT_EQ(data.getApci(), 0x080) << "data bits never show in the APCI";
    EXPECT_EQ(data.getApciData(), 1);

    // A control frame read after a data frame clears the APCI octet: it is not on the wire.
    EXPECT_EQ(data.read(hex("80 FF")), 1u);
    // Switching back to a data frame puts the second octet on the wire again. Its 00 shows that
    // neither the earlier 0x81 nor the unread FF is left.
    data.setDataControlFlag(0);
    EXPECT_EQ(written(data), hex("00 00"));

    EXPECT_THROW(data.read(hex("00")), Poco::Exception) << "a data frame needs its APCI octet";
}

TEST(KnxTpciApci, FieldSetters)
{
    TpciApci t;
    // The ten APCI bits reach into the first octet: 0x3D5 puts 3 into its low two bits. setTpci
    // must not touch those, so the 2 in 0x42 is dropped and 0x40 plus 3 gives 0x43.
    t.setApci(0x3D5);
    t.setTpci(0x42);
    EXPECT_EQ(written(t), hex("43 D5"));
    EXPECT_EQ(t.getTpci(), 0x40);
    EXPECT_EQ(t.getApci(), 0x3D5);

    // The sequence number has four bits, so 17 wraps to 1.
    t.setSequenceNumber(17);
    EXPECT_EQ(t.getSequenceNumber(), 1);
    t.setApci(0x240);
    // Cut to six bits, 0x45 becomes 5 and cannot reach the APCI bits above.
    t.setApciData(0x45);
    EXPECT_EQ(t.getApciData(), 0x05);
    t.setApci(0x200);
    EXPECT_EQ(t.getApciData(), 0x05) << "a short APCI keeps the data bits";
    EXPECT_TRUE(t.isShortApci());
    t.setDefaults();
    EXPECT_EQ(written(t), hex("00 00"));
}

TEST(KnxAbstractFrame, NpduLengthFollowsTheLastChild)
{
    CemiData frame;
    // The length is the APCI octet plus the payload, 1 + 2 = 3. A control frame has no APCI octet,
    // so it drops to 0 at the end.
    frame.setData(hex("01 02"));
    frame.updateNpduLength();
    EXPECT_EQ(frame.getNpduLength(), 3);

    frame.setData(Bytes{});
    frame.updateNpduLength();
    EXPECT_EQ(frame.getNpduLength(), 1);

    create_T_Connect_PDU(frame);
    frame.updateNpduLength();
    EXPECT_EQ(frame.getNpduLength(), 0);
}

TEST(KnxAbstractFrame, CompressedData)
{
    CemiData frame;
    frame.setApci(0x080);
    frame.setNpduLength(1);
    EXPECT_TRUE(frame.isCompressedData());
    frame.setNpduLength(2);
    EXPECT_FALSE(frame.isCompressedData());
    // The length is still 2 here: for this APCI the answer does not depend on it, unlike for
    // 0x080.
    frame.setApci(0x200);
    EXPECT_TRUE(frame.isCompressedData()) << "a memory read carries its count in the data bits";
    frame.setApci(0x3D5);
    EXPECT_FALSE(frame.isCompressedData());
    frame.setApci(0x080);
    frame.setNpduLength(1);
    frame.setTransportLayerFrameType(1);
    EXPECT_FALSE(frame.isCompressedData()) << "control frames carry no data";
}

TEST(KnxAbstractFrame, AddressPredicates)
{
    CemiData frame;
    // Destination 0 is an individual address while the address type is 0, and becomes broadcast as
    // soon as the type is 1.
    EXPECT_TRUE(frame.isIndividualAddress());
    frame.setAddressType(1);
    EXPECT_TRUE(frame.isBroadcastAddressed());
    frame.setDestAddress(0x0901);
    EXPECT_TRUE(frame.isGroupAddress());
    EXPECT_FALSE(frame.isBroadcastAddressed());
}

TEST(KnxTransportLayerPdu, BuildersSetTheirServiceFields)
{
    struct Case
    {
        void (*build)(AbstractFrame&);
        std::uint8_t tpci;
        std::uint8_t addressType;
        unsigned transportType;
    };
    // Each builder runs on a frame with destination 0x1234 and sequence number 5.
    const Case cases[] = {
        {create_T_Data_Broadcast_PDU, 0x00, 1, cemi::Frame::T_Data_Broadcast},
        {create_T_Data_Group_PDU, 0x00, 1, cemi::Frame::T_Data_Group},
        {create_T_Data_Individual_PDU, 0x00, 0, cemi::Frame::T_Data_Individual},
        {create_T_Data_Connected_PDU, 0x54, 0, cemi::Frame::T_Data_Connected},
        {create_T_Connect_PDU, 0x94, 0, cemi::Frame::T_Connect},
        {create_T_Disconnect_PDU, 0x95, 0, cemi::Frame::T_Disconnect},
        {create_T_ACK_PDU, 0xD6, 0, cemi::Frame::T_ACK},
        {create_T_NACK_PDU, 0xD7, 0, cemi::Frame::T_NACK},
    };
    for (const Case& c : cases)
    {
        CemiData frame;
        frame.setDestAddress(0x1234);
        frame.setSequenceNumber(5);
        c.build(frame);
        // The cast makes a failure print a number; an octet such as 0x54 would appear as a
        // character.
        EXPECT_EQ(frame.getTpci(), c.tpci) << int(c.tpci);
        EXPECT_EQ(frame.getAddressType(), c.addressType);
        EXPECT_EQ(frame.getTransportType(), c.transportType);
        // Broadcast and group rows agree in TPCI and address type, so the broadcast builder has to
        // overwrite the destination with 0.
        EXPECT_EQ(frame.getDestAddress(), c.build == create_T_Data_Broadcast_PDU ? 0 : 0x1234);
    }

    // The connect builder leaves the sequence number as it finds it: 0 gives 0x80 here, 5 gave
    // 0x94 above.
    CemiData fresh;
    create_T_Connect_PDU(fresh);
    EXPECT_EQ(fresh.getTpci(), 0x80);
}
