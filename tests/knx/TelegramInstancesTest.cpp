/*
 * Runs one check over a table of telegram types that differ in formatter, message code and two
 * switches. Each row pairs the expected switches with a pointer to the check instantiated for its
 * type, which lets a plain loop handle unrelated types. The check writes a default telegram and
 * then changes its data and its code in turn.
 */
#include "support/TelegramBytes.h"

#include "knx/BaseTelegramFormatter.h"
#include "knx/GenericTelegram.h"
#include "knx/cemi/Frame.h"
#include "knx/cemi/M_FuncPropReq.h"
#include "knx/cemi/M_FuncProp_Con.h"
#include "knx/cemi/M_Prop.h"
#include "knx/cemi/PC_Value.h"
#include "knx/emi1/Frame.h"
#include "knx/emi2/GenericTControlFrame.h"
#include "knx/emi2/GenericTDataFrame.h"

#include <gtest/gtest.h>

using namespace tarvo::knx;
using namespace tarvo::test;

namespace {

// One table row, filled by position, so the order of the fields must match the macro below.
struct Instance
{
    const char* name;
    bool greedy;
    bool checked;
    // Gets the row back as its argument, because a plain function pointer carries no state.
    void (*check)(const Instance&);
};

// Code on the wire, greedy payload appended or not, validity tied to the code or not.
template <class T>
void checkInstance(const Instance& row)
{
    T telegram;
    const Bytes fixed = written(telegram);
    // A fatal failure leaves this function before the first octet is accessed, and the loop goes
    // on with the next row.
    ASSERT_FALSE(fixed.empty()) << row.name;
    EXPECT_EQ(fixed[0], T::MessageCode) << row.name;
    EXPECT_TRUE(telegram.isValid()) << row.name;

    // Types without greedy payload accept the call too, but the octet must not reach the wire.
    telegram.setData(Bytes{0xAB});
    EXPECT_EQ(written(telegram).size(), fixed.size() + (row.greedy ? 1 : 0)) << row.name;

    // The next code up, such as 18 for type code 17, must be rejected exactly where the check is
    // on. This step comes last because it spoils the telegram.
    telegram.setMessageCode(static_cast<std::uint8_t>(T::MessageCode + 1));
    EXPECT_EQ(telegram.isValid(), !row.checked) << row.name;
}

// Variadic because the commas between template arguments would split the type into several macro
// arguments. The two flags are typed by hand, as an expectation independent of the type, and must
// agree with its last two arguments.
#define TARVO_INSTANCE(greedy, checked, ...) {#__VA_ARGS__, greedy, checked, &checkInstance<__VA_ARGS__>}

// Code 0 is no wildcard in itself: cemi::M_Prop with code 0 and the check on must reject code 1.
const Instance Instances[] = {
    TARVO_INSTANCE(false, true, GenericTelegram<cemi::Frame, 17, false, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::Frame, 17, true, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<cemi::Frame, 41, false, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::Frame, 41, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::Frame, 46, true, true>),
    TARVO_INSTANCE(true, false, GenericTelegram<cemi::Frame, 0, true, false>),
    TARVO_INSTANCE(true, false, GenericTelegram<emi1::Frame, 0, true, false>),
    TARVO_INSTANCE(true, true, GenericTelegram<BaseTelegramFormatter, 47, true, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<BaseTelegramFormatter, 192, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<BaseTelegramFormatter, 160, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<cemi::M_Prop, 252, false, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_Prop, 251, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_Prop, 246, true, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<cemi::M_Prop, 245, false, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_Prop, 245, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_Prop, 0, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_FuncPropReq, 248, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_FuncPropReq, 249, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::M_FuncProp_Con, 250, true, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::PC_Value, 166, true, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<cemi::PC_Value, 172, false, true>),
    TARVO_INSTANCE(true, true, GenericTelegram<cemi::PC_Value, 171, true, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTControlFrame, 67, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTControlFrame, 68, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTControlFrame, 134, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTControlFrame, 136, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTDataFrame, 65, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTDataFrame, 142, false, true>),
    TARVO_INSTANCE(false, true, GenericTelegram<emi2::GenericTDataFrame, 137, false, true>),
};

#undef TARVO_INSTANCE

} // namespace

TEST(KnxGenericTelegram, EveryInstanceHasItsCodeAndSwitches)
{
    for (const Instance& row : Instances)
        row.check(row);
}
