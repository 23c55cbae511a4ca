/*
 * Checks the lookup tables that turn KNX numbers into texts, sizes, addresses and feature flags.
 * Most cases sit at the edges: the first and last known value, a gap, and a number too wide for
 * its type. The tables answer a miss in different ways, and the tests fix which one applies: a
 * fixed text such as "Unknown", a fallback supplied by the caller, a special number, or an
 * exception. Feature predicates are compared with complete sets of mask versions, so an extra
 * entry matters as much as a lost one.
 */
#include "knx/CodeDescriptions.h"
#include "knx/KnxLayer.h"
#include "knx/KnxObjectType.h"
#include "knx/KnxProperty.h"
#include "knx/KnxPropertyDataType.h"
#include "knx/LoadState.h"
#include "knx/MPropError.h"
#include "knx/MaskVersion.h"
#include "knx/MemoryAddress.h"
#include "knx/RunState.h"
#include "knx/ServiceTypes.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <set>

using namespace tarvo::knx;
using tarvo::knx::test::expectExactSet;
using tarvo::knx::test::expectFailure;

namespace {

// Fallback passed to the object, property and data type lookups. Getting it back means that the
// table has no entry, so it must differ from every real text.
const std::string D = "D";

} // namespace

TEST(KnxMaskVersion, Texts)
{
    EXPECT_EQ(MaskVersion::getDescription(0x0705), "Twisted Pair System 7");
    EXPECT_EQ(MaskVersion::getShortDescription(0x0705), "TP System 7");
    EXPECT_EQ(MaskVersion::getDescription(0x1900), "Powerline <-> Twisted Pair Media Coupler");
    EXPECT_EQ(MaskVersion::getShortDescription(0x091A), "IP Router");
    // This mask version has an entry whose text is "Unknown", as the map filled below shows. The
    // text alone therefore does not prove that a mask version is missing from the table.
    EXPECT_EQ(MaskVersion::getDescription(0x20F0), "Unknown");
    EXPECT_EQ(MaskVersion::getDescription(0x1234), "Unknown");
    // The low 16 bits are 0x0010, a known mask version. The lookup must compare the full number
    // and not cut it down.
    EXPECT_EQ(MaskVersion::getShortDescription(0x10010), "Unknown");
    EXPECT_EQ(MaskVersion::getDescription(0xFFFF), "Protected");

    // One key that the table also has and one that it lacks. getMaskVersions() merges into the
    // caller's map: it overwrites 0x0010 and leaves 0x4242 alone, so a plain insert(), which keeps
    // old values, would not do.
    std::map<unsigned int, std::string> masks{{0x0010, "old"}, {0x4242, "kept"}};
    MaskVersion::getMaskVersions(masks);
    // The table's 37 entries plus the foreign key 0x4242.
    EXPECT_EQ(masks.size(), 38u);
    EXPECT_EQ(masks.at(0x0010), "TP BCU 1.0");
    EXPECT_EQ(masks.at(0x4242), "kept");
    EXPECT_EQ(masks.at(0x20F0), "Unknown");
    EXPECT_EQ(masks.at(0xFFFF), "Protected");
    masks.clear();
    MaskVersion::getMaskVersions(masks);
    EXPECT_EQ(masks.size(), 37u);
}

TEST(KnxMaskVersion, Media)
{
    // The medium is the top hex digit of the mask version, here 5.
    EXPECT_EQ(MaskVersion::getMediumType(0x57B0), 5u);
    EXPECT_EQ(MaskVersion::getMediumTypeString(5), "IP");
    // 0xFFFF is an exception to the digit rule: it comes back whole rather than as 15, and has a
    // text of its own.
    EXPECT_EQ(MaskVersion::getMediumType(0xFFFF), 0xFFFFu);
    EXPECT_EQ(MaskVersion::getMediumTypeString(0xFFFF), "Protected");
    EXPECT_EQ(MaskVersion::getMediumTypeString(6), "Unknown");
    EXPECT_EQ(MaskVersion::getMediumTypeString(0), "TP 1");
    EXPECT_EQ(MaskVersion::getMediumTypeString(4), "PL 132");
    EXPECT_TRUE(MaskVersion::isRfDomainAddressSupported(0x2311));
    // Shares the top digit 2 with 0x2311, and that is enough for RF.
    EXPECT_TRUE(MaskVersion::isRfDomainAddressSupported(0x2F00));
    EXPECT_FALSE(MaskVersion::isRfDomainAddressSupported(0x1900));
    EXPECT_TRUE(MaskVersion::isPlDomainAddressSupported(0x1900));
    EXPECT_FALSE(MaskVersion::isPlDomainAddressSupported(0xFFFF));
}

TEST(KnxMaskVersion, FeatureListsAreExact)
{
    // One set serves two predicates, error flags and address table length. If the two ever
    // diverge, split it instead of editing it for one of them.
    const std::set<unsigned int> errorFlags = {0x0010, 0x0011, 0x0012, 0x0013, 0x0020, 0x0021,
                                               0x0025, 0x0310, 0x1012, 0x1013, 0x1310, 0x2310};
    // The last argument is one past the largest 16-bit mask version.
    expectExactSet(MaskVersion::isErrorFlagSupported, errorFlags, 0x10000);
    expectExactSet(MaskVersion::isAddressTableLengthSupported, errorFlags, 0x10000);
    const std::set<unsigned int> authorization = {0x0020, 0x0021, 0x0025, 0x0700, 0x0701, 0x0705, 0x07B0, 0x091A,
                                                  0x17B0, 0x1900, 0x2705, 0x27B0, 0x2920, 0x5705, 0x57B0};
    expectExactSet(MaskVersion::isAuthorizationSupported, authorization, 0x10000);
    // Verify mode is expected wherever authorization is, except for the three mask versions
    // removed here.
    std::set<unsigned int> verify = authorization;
    for (unsigned int m : {0x0701, 0x1900, 0x2920})
        verify.erase(m);
    // erase() ignores a key that is not there. The count, 15 less 3, shows that all three were
    // really in the authorization set.
    ASSERT_EQ(verify.size(), 12u);
    expectExactSet(MaskVersion::isVerifyModeSupported, verify, 0x10000);
}

// The function returns 1 for the first set, 2 for the second and 0 for the two mask versions
// checked at the end. As it returns one value per mask version, the two sets must not overlap.
TEST(KnxMaskVersion, ProgModeRealisationTypes)
{
    const std::set<unsigned int> property = {0x07B0, 0x17B0, 0x27B0, 0x2920, 0x57B0};
    const std::set<unsigned int> memory = {0x0010, 0x0011, 0x0012, 0x0013, 0x0020, 0x0021, 0x0025, 0x0700,
                                           0x0701, 0x0705, 0x0900, 0x0910, 0x0911, 0x1011, 0x1012, 0x1013,
                                           0x1900, 0x2010, 0x2300, 0x2705, 0x2910, 0x5705};
    // The lambda turns the numeric result into the yes/no predicate that expectExactSet takes.
    expectExactSet([](unsigned int m) { return MaskVersion::getProgModeRealisationType(m) == 1; }, property, 0x10000);
    expectExactSet([](unsigned int m) { return MaskVersion::getProgModeRealisationType(m) == 2; }, memory, 0x10000);
    // Close to 0x0910 and 0x0911, which are in the memory set, so a match by range or prefix would
    // show up here.
    EXPECT_EQ(MaskVersion::getProgModeRealisationType(0x0912), 0);
    EXPECT_EQ(MaskVersion::getProgModeRealisationType(0x0310), 0);
}

TEST(KnxStatusTables, ReturnCodes)
{
    // 0x5F and 0x60 are the two sides of the limit: codes from 0x60 on count as negative.
    EXPECT_FALSE(isNegativeReturnCode(ReturnCode{0x5F}));
    EXPECT_TRUE(isNegativeReturnCode(ReturnCode{0x60}));
    EXPECT_TRUE(isNegativeReturnCode(ReturnCode{0xA0}));
    EXPECT_EQ(getDescription(ReturnCode{0xA0}), "Invalid update command");
    EXPECT_EQ(getShortDescription(ReturnCode{0x20}), "Success");
    EXPECT_EQ(getDescription(ReturnCode{0x20}), "Update success");
    // A value without a name is still legal for this enum, so the lookup needs an answer for it.
    EXPECT_EQ(getDescription(ReturnCode{0x01}), "Unknown");
    EXPECT_EQ(getShortDescription(ReturnCode{0x01}), "Unknown");
    EXPECT_EQ(getDescription(ReturnCode{0xF6}), "Out of MinRange");
    EXPECT_EQ(getShortDescription(ReturnCode{0xF9}), "TempNotAvailable");
    // The cast is needed, because braces would refuse 0x1F1 as a narrowing conversion. What is
    // left is 0xF1.
    EXPECT_EQ(getDescription(static_cast<ReturnCode>(0x1F1)), "Memory error"); // cut to one octet

    EXPECT_EQ(getDescription(RestartType1_ErrorCode{2}), "Unsupported erase code");
    EXPECT_EQ(getShortDescription(RestartType1_ErrorCode{3}), "ChNum");
    // One past the last code that has a text in these checks, so it has to fall through to the
    // default.
    EXPECT_EQ(getShortDescription(RestartType1_ErrorCode{4}), "Unknown");
}

TEST(KnxStatusTables, KindNames)
{
    EXPECT_EQ(getDescription(InterfaceFeatures{6}), "InterfaceIndividualAddress");
    // 0 and 9 both lie outside the known features, one below and one above.
    EXPECT_EQ(getDescription(InterfaceFeatures{0}), "Unknown");
    EXPECT_EQ(getDescription(InterfaceFeatures{9}), "Unknown");
    EXPECT_EQ(getDescription(HostProtocol{2}), "IPv4 TCP");
    EXPECT_EQ(getDescription(HostProtocol{3}), "Unknown");
    EXPECT_EQ(getDescription(ServiceType{0x0420}), "Tunneling.req");
    EXPECT_EQ(getDescription(ServiceType{0x0532}), "Unknown");
    // Cut to two octets, 0x10201 becomes 0x0201, the search request.
    EXPECT_EQ(getDescription(static_cast<ServiceType>(0x10201)), "Search.req");
    EXPECT_EQ(LoadState::getDescription(4), "Unloading");
    EXPECT_EQ(LoadState::getDescription(5), "Unknown");
    EXPECT_EQ(RunState::getDescription(5), "Shutting Down");
    EXPECT_EQ(RunState::getDescription(6), "Unknown");
    EXPECT_EQ(KnxLayer::getDescription(0x20), "Transport Layer Local");
    // This value needs 25 bits, so the layer cannot be passed as a 16-bit number.
    EXPECT_EQ(KnxLayer::getDescription(0x1000000), "Zandrel VEXO");
    // "None" is a bit of its own. Zero is not the same thing and gives "Unknown", as the last
    // check shows.
    EXPECT_EQ(KnxLayer::getDescription(0x8000), "None");
    // 3 is the bits 1 and 2 together. Combined layers are not split into their names.
    EXPECT_EQ(KnxLayer::getDescription(3), "Unknown");
    EXPECT_EQ(KnxLayer::getDescription(0), "Unknown");
}

// Connection types 3 and 4 are supported, and in both cases the acknowledge is the request plus
// one: 0x0310 and 0x0311, 0x0420 and 0x0421.
TEST(KnxStatusTables, ConnectionServices)
{
    EXPECT_EQ(ServiceTypes::getDataRequestServiceType(3), 0x0310);
    EXPECT_EQ(ServiceTypes::getDataAckServiceType(3), 0x0311);
    EXPECT_EQ(ServiceTypes::getDataRequestServiceType(4), 0x0420);
    EXPECT_EQ(ServiceTypes::getDataAckServiceType(4), 0x0421);
    // 2 and 5 are the neighbours on either side. An unsupported type throws instead of returning a
    // number that might be sent.
    expectFailure<Poco::InvalidArgumentException>([] { ServiceTypes::getDataRequestServiceType(2); },
                                                   "The given connection type is not supported.");
    expectFailure<Poco::InvalidArgumentException>([] { ServiceTypes::getDataAckServiceType(5); },
                                                   "The given connection type is not supported.");
}

TEST(KnxStatusTables, MemoryAddresses)
{
    EXPECT_EQ(MemoryAddress::getIndividualAddress(0x0700), 0x4001);
    EXPECT_EQ(MemoryAddress::getIndividualAddress(0x1011), 0x0117);
    EXPECT_EQ(MemoryAddress::getAddressTableLength(0x0701), 0x4000);
    EXPECT_EQ(MemoryAddress::getAddressTableLength(0x2310), 0x0116);
    // 0x0700 has an individual address above but no table length, and the same goes for 0x1011.
    // The two lookups cover different mask versions, so success in one says nothing about the
    // other.
    expectFailure([] { MemoryAddress::getAddressTableLength(0x0700); },
                  "Memory address of address table length: Unsupported mask version");
    expectFailure([] { MemoryAddress::getAddressTableLength(0x1011); },
                  "Memory address of address table length: Unsupported mask version");
    EXPECT_THROW(MemoryAddress::getIndividualAddress(0x10010), Poco::Exception);
    EXPECT_THROW(MemoryAddress::getIndividualAddress(0x07B0), Poco::Exception);
}

TEST(KnxStatusTables, MPropErrorTexts)
{
    EXPECT_EQ(MPropError::getDescription(0), "Unspecified error");
    EXPECT_EQ(MPropError::getShortDescription(7), "PropNotExist");
    EXPECT_EQ(MPropError::getDescription(10), "Value temporarily not writable");
    EXPECT_EQ(MPropError::getShortDescription(10), "ValueTempNotWriteable");
    // 10 is the last code with a text. From 11 on the number itself goes into the message, in
    // decimal, so that it is not lost.
    EXPECT_EQ(MPropError::getDescription(11), "Unknown error (11)");
    EXPECT_EQ(MPropError::getDescription(200), "Unknown error (200)");
    EXPECT_EQ(MPropError::getShortDescription(11), "Unknown (11)");
    EXPECT_EQ(MPropError::getShortDescription(255), "Unknown (255)");
}

TEST(KnxObjectTables, ObjectTypes)
{
    EXPECT_EQ(KnxObjectType::getDescription(30002, D), "Xevra Korvala Data");
    EXPECT_EQ(KnxObjectType::getShortDescription(30002, D), "User");
    // 30002 has a long text of its own but shares the short text with the other user objects.
    EXPECT_EQ(KnxObjectType::getDescription(5000, D), D);
    // The user range begins after 5000: that number still gives the fallback, and 5001 the general
    // user text.
    EXPECT_EQ(KnxObjectType::getDescription(5001, D), "User Object");
    EXPECT_EQ(KnxObjectType::getShortDescription(5001, D), "User");
    // 5 is a gap among the low numbers, which otherwise have names, so the table cannot be a plain
    // run of entries.
    EXPECT_EQ(KnxObjectType::getDescription(5, D), D);
    EXPECT_EQ(KnxObjectType::getShortDescription(12, D), D);
    EXPECT_EQ(KnxObjectType::getDescription(8, D), "cEMI Server Object");
    EXPECT_EQ(KnxObjectType::getShortDescription(15, D), "AdjEModeCh");
}

TEST(KnxObjectTables, PropertyIds)
{
    struct Case { unsigned int objectType, pid; const char* text; };
    // The same id can mean different things: 55 is known for object type 0 but not for 1, while 12
    // reads the same for both. Numbered texts are worked out from the id: for type 0, 132 gives
    // channel 32 (minus 100), and for type 16, 200 gives string 140 (minus 60). 133 and 60 lie
    // just outside those runs and return the fallback.
    const Case cases[] = {
        {0, 55, "Product Identification"}, {1, 55, "D"}, {3, 52, "Operation Mode"}, {7, 250, "User Property"},
        {16, 200, "String 140"}, {16, 61, "String 001"}, {16, 60, "D"}, {0, 101, "E-Mode parameters for channel 01"},
        {0, 132, "E-Mode parameters for channel 32"}, {0, 133, "D"}, {0, 12, "Manufacturer Identifier"},
        {1, 12, "Manufacturer Identifier"}, {14, 51, "Channel Number"}, {14, 79, "Parameter Values"},
        {15, 79, "Parameter Values"}, {15, 51, "D"}, {15, 64, "D"}, {11, 97, "Tunnelling Users"},
        {6, 120, "IP Sys. Broadcast Routing Control"}, {19, 75, "RF Types Supported"}, {30001, 60, "D"},
        {0, 252, "User Property"}, {0, 22, "D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KnxProperty::getDescription(c.objectType, c.pid, D), c.text) << c.objectType << "/" << c.pid;

    // Without an object type, the lookup can answer just for ids that mean the same in every
    // object.
    EXPECT_EQ(KnxProperty::getDescription(12, D), "Manufacturer Identifier");
    EXPECT_EQ(KnxProperty::getDescription(30, D), "Download Counter");
    EXPECT_EQ(KnxProperty::getDescription(22, D), D);
    // 51 depends on the object type, so this overload throws even though a fallback was given. An
    // unused id such as 22 returns the fallback.
    expectFailure([] { KnxProperty::getDescription(51, D); }, "The property is not interface object independent");
}

TEST(KnxObjectTables, PropertyDataTypes)
{
    // The comparison is exact, and the trailing space belongs to the text.
    EXPECT_EQ(KnxPropertyDataType::getDescription(0x0A, D), "PDT_FLOAT ");
    // The generic types are numbered from 0x10 upwards: 0x11 is 01, 0x1B is 11 and 0x24 is 20.
    EXPECT_EQ(KnxPropertyDataType::getDescription(0x11, D), "PDT_GENERIC_01");
    EXPECT_EQ(KnxPropertyDataType::getDescription(0x24, D), "PDT_GENERIC_20");
    EXPECT_EQ(KnxPropertyDataType::getShortDescription(0x1B, D), "Gen11");
    EXPECT_EQ(KnxPropertyDataType::getDescription(0x26, D), D);
    EXPECT_EQ(KnxPropertyDataType::getShortDescription(0x3E, D), "Func");
    EXPECT_EQ(KnxPropertyDataType::getDescription(0x3F, D), D);

    int named = 0;
    // Counts the types whose text differs from the fallback. The total catches an entry added or
    // lost anywhere among the 256 values, which the samples above could miss.
    for (unsigned int type = 0; type < 0x100; ++type)
        named += KnxPropertyDataType::getDescription(type, D) != D;
    EXPECT_EQ(named, 49);

    struct Case { unsigned int type; int size; };
    // -1 is returned where there is no size to give, as for 0x10 and the unnamed 0x26. For generic
    // types the size equals the number in the name, so 0x1B has 11 bytes.
    const Case sizes[] = {{0x00, 1}, {0x0B, 8}, {0x0C, 10}, {0x10, -1}, {0x11, 1}, {0x1B, 11}, {0x24, 20},
                          {0x25, 10}, {0x26, -1}, {0x2F, -1}, {0x30, 2}, {0x31, 6}, {0x36, 1}, {0x37, -1},
                          {0x3C, -1}, {0x1000, -1}};
    for (const Case& c : sizes)
        EXPECT_EQ(KnxPropertyDataType::getSize(c.type), c.size) << c.type;
}
