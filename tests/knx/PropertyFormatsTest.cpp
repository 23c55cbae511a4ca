/*
 * Pins the bit layout of several KNX property values by packing and unpacking fixed numbers. In
 * the localisation and reference tests a built value is fed back to the getters, so a shifted
 * field shows up on both sides. The program version and reference vectors are also given wrong
 * sizes, and the exact exception text is compared. The tests share no state.
 */
#include "knx/DPT_Media.h"
#include "knx/PropertyDataTypeVersion.h"
#include "knx/PropertyLocalisationCommand.h"
#include "knx/PropertyProgMode.h"
#include "knx/PropertyProgramVersion.h"
#include "knx/PropertyReference.h"

#include "KnxTestSupport.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<unsigned char>;

TEST(KnxPropertyFormats, VersionWord)
{
    // The word holds fields of 5, 5 and 6 bits, so 31.31.63 is the largest version. For 1.2.3 the
    // parts are 0x800, 0x80 and 3, together 0x0883.
    EXPECT_EQ(PropertyDataTypeVersion::format(0xFFFF), "31.31.63");
    EXPECT_EQ(PropertyDataTypeVersion::format(0), "0.0.0");
    EXPECT_EQ(PropertyDataTypeVersion::format(0x0883), "1.2.3");
    EXPECT_EQ(PropertyDataTypeVersion::build(1, 2, 3), 0x0883u);
    EXPECT_EQ(PropertyDataTypeVersion::build(0, 0x3F, 0x7F), 0x07FFu); // version and revision masked
    EXPECT_EQ(PropertyDataTypeVersion::parse("1.2.3"), 0x0883u);
    EXPECT_EQ(PropertyDataTypeVersion::parse(" 1 . 2 . 3 "), 0x0883u);
    for (const char* bad : {"1.2", "1.2.3.4", ""})
        expectFailure([&] { PropertyDataTypeVersion::parse(bad); }, "Invalid version format: Expected format x.y.z");
    // Two dots still make three parts, so the part count is not what fails here: the empty middle
    // part cannot be read as a number.
    EXPECT_THROW(PropertyDataTypeVersion::parse("1..3"), Poco::SyntaxException);
}

TEST(KnxPropertyFormats, ProgramVersion)
{
    const Bytes v{0x00, 0x83, 0x12, 0x34, 0x07};
    EXPECT_EQ(PropertyProgramVersion::getManufacturerId(v), 0x0083);
    EXPECT_EQ(PropertyProgramVersion::getApplicationId(v), 0x1234);
    EXPECT_EQ(PropertyProgramVersion::getApplicationVersion(v), 7);
    // One byte short and one byte long: the size must be exactly 5, and each getter checks it for
    // itself.
    for (const Bytes& bad : {Bytes(4, 0), Bytes(6, 0)})
    {
        const char* text = "Invalid data size. Expected 5 bytes.";
        expectFailure([&] { PropertyProgramVersion::getManufacturerId(bad); }, text);
        expectFailure([&] { PropertyProgramVersion::getApplicationId(bad); }, text);
        expectFailure([&] { PropertyProgramVersion::getApplicationVersion(bad); }, text);
    }
}

TEST(KnxPropertyFormats, ProgModeAndLocalisation)
{
    // Bit 0 carries the mode and the other seven bits of the old value pass through.
    EXPECT_EQ(PropertyProgMode::build(0xFE, true), 0xFF);
    EXPECT_EQ(PropertyProgMode::build(0x81, false), 0x80);
    EXPECT_FALSE(PropertyProgMode::isProgrammingModeOn(0x02));
    EXPECT_TRUE(PropertyProgMode::isProgrammingModeOn(0x81));

    // The first flag lands in bit 1 and the second in bit 0 of the leading byte. The integer form
    // places that byte above the 16-bit channel, hence 0x31234 below.
    EXPECT_EQ(PropertyLocalisationCommand::buildVector(true, false, 0x1234), (Bytes{0x02, 0x12, 0x34}));
    EXPECT_EQ(PropertyLocalisationCommand::buildVector(false, true, 0xABCD), (Bytes{0x01, 0xAB, 0xCD}));
    const unsigned int both = PropertyLocalisationCommand::build(true, true, 0x1234);
    EXPECT_EQ(both, 0x31234u);
    EXPECT_TRUE(PropertyLocalisationCommand::isPhysicalActionDisabled(both));
    EXPECT_TRUE(PropertyLocalisationCommand::isStarted(both));
    EXPECT_FALSE(PropertyLocalisationCommand::isStarted(0x20000));
    EXPECT_EQ(PropertyLocalisationCommand::getChannelNumber(both), 0x1234);
}

TEST(KnxPropertyFormats, PropertyReference)
{
    // Instance and PID have 12 bits each and share three bytes: 0x344 and 0x788 become 34 47 88.
    // The object index comes before the PID in the arguments but after it in the bytes.
    const Bytes property = PropertyReference::build(5, 0x1122, 0x344, 0x5566, 0x788, 0x99AA);
    EXPECT_EQ(property, (Bytes{0x05, 0x11, 0x22, 0x34, 0x47, 0x88, 0x55, 0x66, 0x99, 0xAA}));
    // Excess high bits are cut. Without that, 0xF5 would spill into the high nibble, which holds
    // the reference type.
    EXPECT_EQ(PropertyReference::build(0xF5, 0x1122, 0xF344, 0x5566, 0xF788, 0x99AA), property);
    EXPECT_TRUE(PropertyReference::isRefType0(property));
    EXPECT_EQ(PropertyReference::getSubType(property), 5);
    EXPECT_EQ(PropertyReference::getObjectType(property), 0x1122);
    EXPECT_EQ(PropertyReference::getObjectInstance(property), 0x344);
    EXPECT_EQ(PropertyReference::getPid(property), 0x788);
    EXPECT_EQ(PropertyReference::getObjectIndex(property), 0x5566);
    EXPECT_EQ(PropertyReference::getStartIndex(property), 0x99AA);

    const Bytes memory = PropertyReference::build(0x11223344u, 0x55667788u);
    EXPECT_EQ(memory, (Bytes{0x10, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x00}));
    EXPECT_TRUE(PropertyReference::isRefType1(memory));
    EXPECT_EQ(PropertyReference::getMemoryAddress(memory), 0x11223344u);
    EXPECT_EQ(PropertyReference::getLength(memory), 0x55667788u);

    // The bytes mean different things in each type, so a getter of the other type must throw
    // rather than return a plausible number.
    expectFailure([&] { PropertyReference::getPid(memory); }, "Invalid reference type.");
    expectFailure([&] { PropertyReference::getLength(property); }, "Invalid reference type.");
    // Nine zero bytes would pass for type 0, yet getMemoryAddress reports the size: the size check
    // comes before the type check.
    const Bytes nine(9, 0);
    const char* size = "Invalid data size. Expected 10 bytes.";
    expectFailure([&] { PropertyReference::getRefType(nine); }, size);
    expectFailure([&] { PropertyReference::getSubType(nine); }, size);
    expectFailure([&] { PropertyReference::isRefType1(nine); }, size);
    expectFailure([&] { PropertyReference::getObjectType(nine); }, size);
    expectFailure([&] { PropertyReference::getMemoryAddress(nine); }, size);
    expectFailure([&] { PropertyReference::validate(nine, 0); }, size);
}

TEST(KnxPropertyFormats, MediaWord)
{
    EXPECT_EQ(DPT_Media::getMediaString(0x0036), "TP, PL, RF, IP");
    EXPECT_EQ(DPT_Media::getMediaString(0x0030), "RF, IP");
    EXPECT_EQ(DPT_Media::getMediaString(0x0012), "TP, RF");
    // Bits 0 and 3 belong to none of the four media (0x02, 0x04, 0x10, 0x20) and are ignored.
    EXPECT_EQ(DPT_Media::getMediaString(0x0009), "none");
    EXPECT_EQ(DPT_Media::build(true, false, true, false), 0x0012);
    EXPECT_EQ(DPT_Media::build(false, true, false, true), 0x0024);
    EXPECT_TRUE(DPT_Media::isRfSupported(0x0010));
    EXPECT_FALSE(DPT_Media::isTpSupported(0x0001));
    EXPECT_TRUE(DPT_Media::isIpSupported(0x0020));
    EXPECT_TRUE(DPT_Media::isPlSupported(0x0004));
}
