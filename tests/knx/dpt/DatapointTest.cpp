/*
 * Exercises Datapoint as a property collection whose five texts and data octets are stored under
 * "Dpt." keys and read back through typed getters. Number and size stay stored as text and are
 * converted when read, so several tests overwrite one property and watch which getter changes or
 * fails. Each test builds its own record. The free functions getDataChecked and setDataChecked add
 * a length test on top of the plain accessors.
 */
#include "knx/Datapoint.h"

#include "knx/KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;

namespace {

using Octets = std::vector<unsigned char>;

// Varies the size alone. Later tests compare against the fixed "DPT-x" and "9.xxx", so changing
// them here breaks those tests.
Datapoint withSize(const std::string& bits)
{
    return Datapoint("DPT-x", "9", "9.xxx", "some text", bits);
}

} // namespace

TEST(Datapoint, KeepsItsFiveTextsAsText)
{
    const Datapoint dp("DPST-9-1", "1", "DPT_Value_Temp", "temperature (C)", "16");
    EXPECT_EQ(dp.getId(), "DPST-9-1");
    EXPECT_EQ(dp.getName(), "DPT_Value_Temp");
    EXPECT_EQ(dp.getText(), "temperature (C)");
    EXPECT_EQ(dp.getNumber(), 1);
    EXPECT_EQ(dp.getSizeInBits(), 16);
    // getStringRef hands out the stored text itself, which shows that the conversion to 1 and 16
    // happens in the getters and not on storing.
    EXPECT_EQ(dp.getStringRef(Datapoint::Number), "1");
    EXPECT_EQ(dp.getStringRef(Datapoint::SizeInBit), "16");
    EXPECT_EQ(dp.getData(), Octets(2, 0));

    std::vector<std::string> keys;
    dp.keys(keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"Dpt.Data", "Dpt.Id", "Dpt.Name", "Dpt.Number", "Dpt.SizeInBit",
                                              "Dpt.Text"}));
    EXPECT_EQ(dp.getProperty("Dpt.Number").type(), typeid(std::string));
    EXPECT_EQ(dp.getProperty("Dpt.SizeInBit").type(), typeid(std::string));
}

TEST(Datapoint, NewDataHoldsZeroOctetsBySizeRule)
{
    const struct
    {
        const char* bits;
        // The rule is bits / 8 rounded down, but never below 1: 17 bits give 2 octets, 12 bits
        // give 1, and 0 or -8 also give 1.
        int octets;
    } cases[] = {{"1", 1},  {"2", 1},  {"4", 1},   {"8", 1},  {"12", 1},  {"16", 2}, {"17", 2},
                 {"24", 3}, {"32", 4}, {"112", 14}, {"0", 1}, {"-8", 1}, {"7", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        const Datapoint dp = withSize(c.bits);
        EXPECT_EQ(dp.getSizeInBits(), std::stoi(c.bits));
        EXPECT_EQ(dp.getSizeInBytes(), c.octets);
        EXPECT_EQ(Datapoint::getSizeInBytes(std::stoi(c.bits)), c.octets);
        EXPECT_EQ(dp.getData(), Octets(static_cast<std::size_t>(c.octets), 0));
    }
    // The rule has to hold at the ends of int: the negative quotient of INT_MIN is raised to 1,
    // and INT_MAX gives 268435455.
    EXPECT_EQ(Datapoint::getSizeInBytes(INT_MIN), 1);
    EXPECT_EQ(Datapoint::getSizeInBytes(INT_MAX), INT_MAX / 8);
}

TEST(Datapoint, DefaultConstructedHasNoKeys)
{
    const Datapoint dp;
    EXPECT_TRUE(dp.isEmpty());
    // A missing key is reported under its own name. getSizeInBytes therefore names SizeInBit, from
    // which it is derived, and getDataChecked fails on the absent data before its length of 0
    // matters.
    const struct
    {
        const std::string& key;
        std::function<void()> get;
    } getters[] = {
        {Datapoint::Id, [&dp] { dp.getId(); }},
        {Datapoint::Name, [&dp] { dp.getName(); }},
        {Datapoint::Text, [&dp] { dp.getText(); }},
        {Datapoint::Number, [&dp] { dp.getNumber(); }},
        {Datapoint::SizeInBit, [&dp] { dp.getSizeInBits(); }},
        {Datapoint::SizeInBit, [&dp] { dp.getSizeInBytes(); }},
        {Datapoint::Data, [&dp] { dp.getData(); }},
        {Datapoint::Text, [&dp] { dp.getStringRef(Datapoint::Text); }},
        {Datapoint::Data, [&dp] { getDataChecked(dp, 0); }},
    };
    for (const auto& getter : getters)
    {
        SCOPED_TRACE(getter.key);
        expectFailure<Poco::NotFoundException>(getter.get, getter.key);
    }
    // The static overload takes the bit count as an argument, so it works where the record has no
    // size.
    EXPECT_EQ(Datapoint::getSizeInBytes(16), 2);
}

// The constructor needs the size as a number to lay out the zero octets, so a text that is no
// number fails there and not at a later getter.
TEST(Datapoint, SizeTextOfLettersFailsToConstruct)
{
    EXPECT_THROW(withSize("abc"), Poco::SyntaxException);
    EXPECT_THROW(withSize(""), Poco::SyntaxException);
}

TEST(Datapoint, NumbersStoredAsIntComeBackUnchanged)
{
    Datapoint dp = withSize("8");
    // An int passes through the getters as it is, while getStringRef below fails because it needs
    // a stored std::string and does not convert. 4096 bits give 4096 / 8 = 512 octets.
    dp.setProperty(Datapoint::Number, INT_MIN);
    dp.setProperty(Datapoint::SizeInBit, 4096);
    EXPECT_EQ(dp.getNumber(), INT_MIN);
    EXPECT_EQ(dp.getSizeInBits(), 4096);
    EXPECT_EQ(dp.getSizeInBytes(), 512);
    EXPECT_THROW(dp.getStringRef(Datapoint::Number), Poco::BadCastException);
}

TEST(Datapoint, WrongValueTypesFailWithTheValueTypesErrors)
{
    Datapoint dp = withSize("8");
    dp.setProperty(Datapoint::Name, 7);
    EXPECT_THROW(dp.getName(), Poco::BadCastException);
    dp.setProperty(Datapoint::Data, std::string("octets"));
    EXPECT_THROW(dp.getData(), Poco::BadCastException);
    // An empty Var leaves the key present, so the failure is InvalidAccessException and not the
    // NotFoundException of a missing key.
    dp.setProperty(Datapoint::Text, Poco::Dynamic::Var());
    EXPECT_THROW(dp.getText(), Poco::InvalidAccessException);
    dp.setProperty(Datapoint::Number, Poco::Dynamic::Var());
    EXPECT_THROW(dp.getNumber(), Poco::InvalidAccessException);
    // Here the stored type is right and the content is not: the text is accepted by setProperty,
    // and its conversion fails on read.
    dp.setProperty(Datapoint::SizeInBit, std::string("eight"));
    EXPECT_THROW(dp.getSizeInBits(), Poco::SyntaxException);
}

TEST(Datapoint, SetDataStoresAnyLength)
{
    Datapoint dp = withSize("1");
    // setData does not compare against the size, so a 1-bit record takes five octets and still
    // reports 1 bit.
    dp.setData({1, 2, 3, 4, 5});
    EXPECT_EQ(dp.getData(), (Octets{1, 2, 3, 4, 5}));
    EXPECT_EQ(dp.getSizeInBits(), 1);
    dp.setData({});
    EXPECT_TRUE(dp.getData().empty());
}

TEST(Datapoint, ReferencesPointIntoTheCollection)
{
    Datapoint dp = withSize("16");
    const Octets& data = dp.getData();
    const std::string& id = dp.getId();
    EXPECT_EQ(&data, &dp.getData());
    EXPECT_EQ(&id, &dp.getId());
    // Writing one property must not move the others: id and data were taken before this line and
    // are read through after it.
    dp.setProperty(Datapoint::Name, std::string("other"));
    EXPECT_EQ(id, "DPT-x");
    EXPECT_EQ(data, Octets(2, 0));
}

TEST(Datapoint, CheckedDataRequiresTheExpectedLength)
{
    // 24 bits would mean 3 octets, but the checks compare the octets with the length passed by the
    // caller, not with this size.
    Datapoint dp = withSize("24");
    dp.setData({7, 8});
    expectFailure<Poco::DataFormatException>([&dp] { setDataChecked(dp, {1, 2}, 3); }, "Invalid data length");
    expectFailure<Poco::DataFormatException>([&dp] { setDataChecked(dp, {}, 2); }, "Invalid data length");
    // Both refused writes failed before any change, so the earlier octets are still there.
    EXPECT_EQ(dp.getData(), (Octets{7, 8}));

    setDataChecked(dp, {1, 2, 3}, 3);
    EXPECT_EQ(dp.getData(), (Octets{1, 2, 3}));
    EXPECT_EQ(&getDataChecked(dp, 3), &dp.getData());
    // With three octets stored, an empty, a shorter and a longer expectation fail alike: equality
    // is required, not a minimum.
    for (std::size_t wrong : {0u, 2u, 4u})
        expectFailure<Poco::DataFormatException>([&dp, wrong] { getDataChecked(dp, wrong); }, "Invalid data length");

    dp.setData({});
    EXPECT_TRUE(getDataChecked(dp, 0).empty());
    expectFailure<Poco::DataFormatException>([&dp] { getDataChecked(dp, 1); }, "Invalid data length");
}

TEST(Datapoint, CopyIsIndependent)
{
    Datapoint source = withSize("16");
    source.setData({1, 2});
    int sourceWrites = 0;
    // The slot captures the counter by reference. The scoped connection is declared after the
    // counter and so disconnects before the counter goes away.
    boost::signals2::scoped_connection connection =
        source.getModifiedSignal().connect([&sourceWrites](const std::string&, const Poco::Dynamic::Var&) { ++sourceWrites; });

    Datapoint copy(source);
    EXPECT_EQ(copy.getId(), "DPT-x");
    EXPECT_EQ(copy.getData(), (Octets{1, 2}));
    // Values are copied, subscribers are not, so writes to the copy cannot reach listeners of the
    // source.
    EXPECT_EQ(copy.getModifiedSignal().num_slots(), 0u);
    copy.setData({9});
    copy.setProperty(Datapoint::Name, std::string("copy"));
    EXPECT_EQ(sourceWrites, 0);
    EXPECT_EQ(source.getData(), (Octets{1, 2}));
    EXPECT_EQ(source.getName(), "9.xxx");

    Datapoint assigned;
    assigned = source;
    assigned.setData({3});
    EXPECT_EQ(sourceWrites, 0);
    EXPECT_EQ(source.getData(), (Octets{1, 2}));

    // The source's own connection has survived both copies, and one setData makes one call.
    source.setData({4});
    EXPECT_EQ(sourceWrites, 1);
    EXPECT_EQ(copy.getData(), (Octets{9}));
}
