/*
 * Checks the cEMI messages that read and write properties, call function properties and access
 * values by address. Each alias binds a message layout to a code, given in decimal, that appears
 * as the first octet on the wire. Requests are mostly filled through setters and compared as
 * bytes, while confirmations are read from bytes and queried. Reading does not reject a wrong
 * code, so validity is a separate question.
 */
#include "support/TelegramBytes.h"

#include "knx/GenericTelegram.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

using PropReadReq = GenericTelegram<cemi::M_Prop, 252, false, true>;
using PropReadCon = GenericTelegram<cemi::M_Prop, 251, true, true>;
using PropWriteReq = GenericTelegram<cemi::M_Prop, 246, true, true>;
using FuncPropCommandReq = GenericTelegram<cemi::M_FuncPropReq, 248, true, true>;
using FuncPropCommandCon = GenericTelegram<cemi::M_FuncProp_Con, 250, true, true>;
using SetValueReq = GenericTelegram<cemi::PC_Value, 166, true, true>;
using GetValueReq = GenericTelegram<cemi::PC_Value, 172, false, true>;
using GetValueCon = GenericTelegram<cemi::PC_Value, 171, true, true>;

} // namespace

TEST(KnxCemiMProp, PropReadRequestBothWays)
{
    PropReadReq request;
    request.setObjectType(0x000B);
    request.setObjectInstance(1);
    request.setPropertyId(0x35);
    request.setNumberOfElements(1);
    request.setStartIndex(1);
    // The last two octets share one 16-bit field, with the element count in the upper 4 bits and
    // the start index in the lower 12. Count 1 and index 1 give 0x1001.
    const Bytes wire = hex("FC 00 0B 01 35 10 01");
    EXPECT_EQ(hexText(written(request)), hexText(wire));

    PropReadReq back;
    EXPECT_EQ(back.read(wire), 7u);
    EXPECT_TRUE(back.isValid());
    EXPECT_EQ(back.getObjectType(), 0x000B);
    EXPECT_EQ(back.getObjectInstance(), 1);
    EXPECT_EQ(back.getPropertyId(), 0x35);
    EXPECT_EQ(back.getNumberOfElements(), 1);
    EXPECT_EQ(back.getStartIndex(), 1);

    // 17 is 0x11 and keeps its low digit 1, while 0x1FFF keeps FFF, which together gives 1F FF.
    // The masking happens on the wire only; the getter still returns 17.
    request.setNumberOfElements(17);
    request.setStartIndex(0x1FFF);
    EXPECT_EQ(hexText(written(request)), "FC 00 0B 01 35 1F FF") << "only the low 4 and 12 bits are written";
    EXPECT_EQ(request.getNumberOfElements(), 17);

    PropReadCon confirmation;
    confirmation.read(wire);
    EXPECT_FALSE(confirmation.isValid()) << "a request is not a confirmation";
}

TEST(KnxCemiMProp, PositiveConfirmationElements)
{
    PropReadCon confirmation;
    confirmation.read(hex("FB 00 0B 01 35 20 01 AA BB CC DD"));
    EXPECT_TRUE(confirmation.isValid());
    EXPECT_FALSE(confirmation.isNegativeResponse());
    // Element length is the payload size divided by the element count: 4 / 2 = 2. The division
    // drops the remainder, so three octets for two elements give 1.
    EXPECT_EQ(confirmation.getElementLength(), 2u);
    confirmation.read(hex("FB 00 0B 01 35 20 01 AA BB CC"));
    EXPECT_EQ(confirmation.getElementLength(), 1u);
    expectPocoFailure([&] { confirmation.getErrorCode(); }, "Frame is not a negative response");

    PropWriteReq write;
    write.setNumberOfElements(1);
    write.setData(hex("12 34"));
    EXPECT_EQ(hexText(written(write)), "F6 00 00 00 00 10 00 12 34");
}

TEST(KnxCemiMProp, NegativeConfirmation)
{
    PropReadCon confirmation;
    // An element count of 0 marks a negative response, and the first data octet is then the error
    // code. The element length is reported as 0, so no division by the count takes place.
    confirmation.read(hex("FB 00 0B 01 35 00 01 07"));
    EXPECT_TRUE(confirmation.isValid());
    EXPECT_TRUE(confirmation.isNegativeResponse());
    EXPECT_EQ(confirmation.getErrorCode(), 7);
    EXPECT_EQ(confirmation.getElementLength(), 0u);
    EXPECT_FALSE(confirmation.getErrorString().empty());

    // The header alone can be read, so the missing error code shows up when it is asked for. One
    // octet less cuts the field of count and index, and the read itself fails.
    confirmation.read(hex("FB 00 0B 01 35 00 01"));
    expectPocoFailure([&] { confirmation.getErrorCode(); }, "Invalid Data Buffer");
    expectPocoFailure([&] { confirmation.read(hex("FB 00 0B 01 35 00")); }, "Invalid Buffer");
}

TEST(KnxCemiMFuncProp, RequestAndConfirmation)
{
    FuncPropCommandReq request;
    request.setObjectType(0x000B);
    request.setObjectInstance(1);
    request.setPropertyId(0x36);
    request.setData(hex("01 02"));
    EXPECT_EQ(hexText(written(request)), "F8 00 0B 01 36 01 02");

    FuncPropCommandCon confirmation;
    // The octet after the property id is the return code; AA BB behind it is the data.
    confirmation.read(hex("FA 00 0B 01 36 00 AA BB"));
    EXPECT_TRUE(confirmation.isValid());
    EXPECT_EQ(confirmation.getObjectType(), 0x000B);
    EXPECT_EQ(confirmation.getPropertyId(), 0x36);
    EXPECT_EQ(confirmation.getReturnCode(), 0);
    EXPECT_EQ(confirmation.getData(), hex("AA BB"));
    EXPECT_TRUE(confirmation.getGreedyFormatter().getBuffer().empty()) << "the trailing template payload stays empty";
    EXPECT_FALSE(confirmation.getErrorString().empty());
}

TEST(KnxCemiPcValue, DataLengthFollowsTheData)
{
    SetValueReq set;
    // Writing replaces the 9 with the real size of the data, 3.
    set.setDataLength(9);
    set.setAddress(0x0104);
    set.setData(hex("01 02 03"));
    EXPECT_EQ(hexText(written(set)), "A6 03 01 04 01 02 03");

    GetValueReq get;
    // This request carries no payload, so the length set here is kept and tells how many bytes are
    // wanted.
    get.setDataLength(2);
    get.setAddress(0x0060);
    EXPECT_EQ(hexText(written(get)), "AC 02 00 60");

    GetValueCon confirmation;
    confirmation.read(hex("AB 02 00 60 AA BB"));
    EXPECT_TRUE(confirmation.isValid());
    EXPECT_EQ(confirmation.getAddress(), 0x0060);
    EXPECT_EQ(confirmation.getData(), hex("AA BB"));
}
