/*
 * Checks the record kept for one KNXnet/IP device and the parser that fills its
 * manufacturer-specific lists. The record tests set fields, directly or from a device information
 * DIB, and read them back through the getters and the lookups by service family. The parser tests
 * build octet strings with makerDib() and join(), run parseManufacturerDib() on a fresh record and
 * compare both family lists and the exact warnings. Damaged input is expected to cost only the
 * part that can't be read, with the entries found before it kept.
 */
#include "access/ip/details/KnxNetIpDevice.h"

#include "knx/DeviceInformationDIB.h"
#include "knx/Maker.h"
#include "support/LogCapture.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarvo::access::KnxNetIpDevice;
using tarvo::access::TunnelingSlot;
using tarvo::knx::ServiceFamily;
using tarvo::knx::ServiceFamilyID;
using Bytes = std::vector<std::uint8_t>;
using Families = KnxNetIpDevice::ServiceFamilies;

namespace {

// The parser takes its logger as an argument, so the tests hand it one of their own and capture
// just its messages.
const char* const kParseLogger = "test.KnxNetIpDevice.parse";
// This warning goes with a DIB whose length can't be used, and it ends the whole parse. The two
// below concern a sub-structure and end only the DIB around it.
const char* const kDibLength = "Invalid additional DIP (Structure Length). Ignore it.";
const char* const kMakerLength = "Invalid Zandrel DIP (Structure Length). Ignore it.";
const char* const kMakerMinLength = "Invalid Zandrel DIP (Min Length). Ignore it.";

// Returns the bare message without the exception's class name. Exceptions not derived from
// Poco::Exception pass through and fail the test; the text for the case without a throw differs
// from every expected message.
std::string thrownText(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const Poco::Exception& e)
    {
        return e.message();
    }
    return "(nothing thrown)";
}

/// A manufacturer-data DIB of the maker (or of another maker) around the sub-structures.
Bytes makerDib(const Bytes& subStructures, std::uint16_t code = tarvo::knx::Maker::ManufacturerCode)
{
    // The length octet counts the four header octets too: one four-octet sub-structure gives 0x08.
    // It holds 255 at most, so the sub-structures may take up to 251 octets.
    Bytes dib{static_cast<std::uint8_t>(4 + subStructures.size()), 0xFE, static_cast<std::uint8_t>(code >> 8),
              static_cast<std::uint8_t>(code & 0xFF)};
    dib.insert(dib.end(), subStructures.begin(), subStructures.end());
    return dib;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(KnxNetIpDevice, DefaultRecord)
{
    const KnxNetIpDevice device;
    EXPECT_EQ(device.getNetworkInterface().toString(), "0.0.0.0");
    EXPECT_EQ(device.getIpAddress().toString(), "0.0.0.0");
    EXPECT_EQ(device.getPortNumber(), 0);
    EXPECT_EQ(device.getSerialNumber().toInteger(), 0u);
    EXPECT_EQ(device.getMacAddress().toInteger(), 0u);
    EXPECT_TRUE(device.getDeviceFriendlyName().empty());
    EXPECT_TRUE(device.getSupportedServiceFamilies().empty());
    // An empty optional, not zero, so that a status never reported differs from a reported status
    // of 0.
    EXPECT_FALSE(device.getMediumStatus().has_value());
    EXPECT_FALSE(device.getDeviceDescriptorType0().has_value());
    EXPECT_TRUE(device.getTunnelingSlots().empty());
}

TEST(KnxNetIpDevice, VersionsOfTheFirstEntryWithTheId)
{
    tarvo::test::LogCapture log({"knx.access.KnxNetIpDevice"});
    KnxNetIpDevice device;
    // Family 4 is listed twice, with versions 2 and 3; the lookup stops at the first entry and
    // returns 2.
    device.setSupportedServiceFamilies({{2, 1}, {4, 2}, {4, 3}});
    EXPECT_TRUE(device.isServiceSupported(ServiceFamilyID::Core));
    EXPECT_EQ(device.getServiceVersion(2u), 1);
    EXPECT_EQ(device.getServiceVersion(ServiceFamilyID::Tunnelling), 2) << "the first of two entries";
    EXPECT_FALSE(device.isServiceSupported(ServiceFamilyID::Routing));
    // The getter throws for a missing family and also logs the same text once, unlike the secure
    // getter further down.
    EXPECT_EQ(thrownText([&] { device.getServiceVersion(ServiceFamilyID::Routing); }),
              "KNXnet/IP service family (5) is not supported");
    EXPECT_EQ(log.count("KNXnet/IP service family (5) is not supported"), 1u);

    EXPECT_FALSE(device.isSecureServiceSupported(ServiceFamilyID::Tunnelling));
    EXPECT_EQ(thrownText([&] { device.getSecureVersion(ServiceFamilyID::Tunnelling); }), "Service not supported");
    // Family 9 stands before 4, so the lookup may not rely on ascending ids.
    device.setSecureServiceFamilies({{9, 1}, {4, 1}});
    EXPECT_TRUE(device.isSecureServiceSupported(ServiceFamilyID::Security));
    EXPECT_EQ(device.getSecureVersion(4u), 1);
    EXPECT_EQ(log.count("Service not supported"), 0u) << "the secure getter logs nothing";

    // The plain and the secure list are kept apart: 0x11 is only in the secure one, so the plain
    // query must deny it.
    device.setSupportedZandrelServiceFamilies({{0x10, 1}});
    device.setSecureZandrelServiceFamilies({{0x11, 1}});
    EXPECT_TRUE(device.isZandrelServiceSupported(0x10));
    EXPECT_FALSE(device.isZandrelServiceSupported(0x11));
    EXPECT_TRUE(device.isSecureZandrelServiceSupported(0x11));
}

TEST(KnxNetIpDevice, ProgrammingModeIsBitZero)
{
    KnxNetIpDevice device;
    device.setDeviceStatus(0x01);
    EXPECT_TRUE(device.isProgrammingModeOn());
    // Another bit is set here, so a test for any nonzero status would wrongly report programming
    // mode.
    device.setDeviceStatus(0x02);
    EXPECT_FALSE(device.isProgrammingModeOn());
}

TEST(KnxNetIpDevice, DeviceInformationAndCopies)
{
    tarvo::knx::DeviceInformationDIB dib;
    dib.setKnxMedium(0x20);
    dib.setDeviceStatus(0x01);
    dib.setIndividualAddress(0x11FA);
    dib.setProjectInstallationId(0x0102);
    dib.setSerialNumber(tarvo::knx::SixByteArray(0x00FA12345678ull));
    dib.setRoutingMulticastAddress(tarvo::knx::IpAddress(224, 0, 23, 12));
    dib.setMacAddress(tarvo::knx::SixByteArray(0x020000000001ull));
    // The non-ASCII letter shows that the name comes back with the same bytes that were set.
    dib.setDeviceFriendlyName("Büro");

    KnxNetIpDevice device;
    // Set before the DIB is applied, so the check after it shows that a field the DIB doesn't
    // carry is left alone.
    device.setPortNumber(3671);
    device.setDeviceInformation(dib);
    EXPECT_EQ(device.getKnxMedium(), 0x20);
    EXPECT_EQ(device.getDeviceStatus(), 0x01);
    EXPECT_EQ(device.getIndividualAddress(), 0x11FA);
    EXPECT_EQ(device.getProjectInstallationId(), 0x0102);
    EXPECT_EQ(device.getSerialNumber().toInteger(), 0x00FA12345678ull);
    EXPECT_EQ(device.getRoutingMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(device.getMacAddress().toInteger(), 0x020000000001ull);
    EXPECT_EQ(device.getDeviceFriendlyName(), "Büro");
    EXPECT_EQ(device.getPortNumber(), 3671) << "fields outside the DIB stay";

    device.setTunnelingSlots({TunnelingSlot(0x11FB, 0x0005)});
    // Clearing the slots of the copy must not touch the original: each record owns its lists.
    KnxNetIpDevice copy = device;
    copy.setTunnelingSlots({});
    ASSERT_EQ(device.getTunnelingSlots().size(), 1u);
    EXPECT_EQ(device.getTunnelingSlots()[0].individualAddress, 0x11FB);
    EXPECT_EQ(copy.getDeviceFriendlyName(), "Büro");
}

namespace {

// One input for the parser with what it must leave behind. The warnings are compared as a whole
// list, so an extra, missing or reordered one fails the case.
struct MakerDibCase
{
    const char* name;
    Bytes octets;
    Families families;
    Families secure;
    std::vector<std::string> warnings;
};

// GoogleTest finds this overload through the argument's type and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const MakerDibCase& c, std::ostream* out)
{
    *out << c.name;
}

class ParseManufacturerDib : public ::testing::TestWithParam<MakerDibCase>
{
};

// A sub-structure starts with its kind and then its length, the reverse of a DIB, which starts
// with the length. Kind 1 is a supported family, kind 2 a secure one; family and version follow.
// Both constants must stay above the case table, which copies them during static initialisation in
// order of definition.
const Bytes kFamily10{0x01, 0x04, 0x10, 0x01};
const Bytes kSecure11{0x02, 0x04, 0x11, 0x01};

// A bad length inside a maker DIB gives up that DIB and goes on with the next: after the zero
// sub-structure length, family 0x11 from the second DIB is still found. A bad length of the DIB
// itself leaves no way to find the next one, so the parse stops. In the five-octet DIB one octet
// is left after the header, too few for kind and length.
const MakerDibCase kMakerDibCases[] = {
    {"BothKinds", makerDib(join({kFamily10, kSecure11})), {{0x10, 1}}, {{0x11, 1}}, {}},
    {"ForeignMakerIsSilent", makerDib(join({kFamily10, kSecure11}), 0x00C5), {}, {}, {}},
    {"OtherDibsAreSkipped", join({Bytes{0x04, 0x02, 0x02, 0x01}, Bytes{0x03, 0xFE, 0x00}, makerDib(kFamily10)}),
     {{0x10, 1}}, {}, {}},
    {"SeveralDibsOneList", join({makerDib(kFamily10), makerDib(Bytes{0x01, 0x04, 0x12, 0x02})}),
     {{0x10, 1}, {0x12, 2}}, {}, {}},
    {"OtherSubStructuresAreSkipped",
     makerDib(join({Bytes{0x03, 0x04, 0x20, 0x01}, Bytes{0x01, 0x06, 0x21, 0x01, 0x00, 0x00}, kSecure11})), {},
     {{0x11, 1}}, {}},
    {"OverlongSubStructureKeepsTheFirst", makerDib(join({kFamily10, Bytes{0x02, 0x09, 0x11, 0x01}})), {{0x10, 1}},
     {}, {kMakerLength}},
    {"ZeroSubStructureLengthEndsTheDib", join({makerDib(join({kFamily10, Bytes{0x01, 0x00, 0x00, 0x00}})),
                                               makerDib(kSecure11)}),
     {{0x10, 1}}, {{0x11, 1}}, {kMakerLength}},
    {"FiveOctetMakerDib", join({makerDib(Bytes{0x01}), makerDib(kFamily10)}), {{0x10, 1}}, {}, {kMakerMinLength}},
    {"OneOctetLeftInTheDib", makerDib(join({kFamily10, Bytes{0x00}})), {{0x10, 1}}, {}, {kMakerMinLength}},
    {"ZeroDibLengthEndsTheParse", join({Bytes{0x00, 0xFE}, makerDib(kFamily10)}), {}, {}, {kDibLength}},
    {"OverlongDibEndsTheParse", join({makerDib(kFamily10), Bytes{0x09, 0xFE, 0x00, 0x00}}), {{0x10, 1}}, {},
     {kDibLength}},
    {"SingleOctetEndsTheParse", join({makerDib(kFamily10), Bytes{0x02}}), {{0x10, 1}}, {}, {kDibLength}},
    {"NothingToParse", {}, {}, {}, {}},
};

} // namespace

TEST_P(ParseManufacturerDib, Lists)
{
    const MakerDibCase& c = GetParam();
    tarvo::test::LogCapture log({kParseLogger});
    KnxNetIpDevice device;
    tarvo::access::parseManufacturerDib(device, c.octets, log.logger());
    EXPECT_EQ(device.getSupportedZandrelServiceFamilies(), c.families);
    EXPECT_EQ(device.getSecureZandrelServiceFamilies(), c.secure);
    std::vector<std::string> warnings;
    // Takes every captured message whatever its level, so a message that isn't a warning fails the
    // case too.
    for (const auto& message : log.channel().messages())
    {
        EXPECT_EQ(message.getPriority(), Poco::Message::PRIO_WARNING);
        warnings.push_back(message.getText());
    }
    EXPECT_EQ(warnings, c.warnings);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ParseManufacturerDib, ::testing::ValuesIn(kMakerDibCases),
                         [](const ::testing::TestParamInfo<MakerDibCase>& info) { return info.param.name; });

TEST(KnxNetIpDevice, ParseWithoutEntriesKeepsTheLists)
{
    tarvo::test::LogCapture log({kParseLogger});
    KnxNetIpDevice device;
    device.setSupportedZandrelServiceFamilies({{0x30, 1}});
    device.setSecureZandrelServiceFamilies({{0x31, 1}});
    // The DIB belongs to another maker and yields no entry, so neither list may be emptied.
    tarvo::access::parseManufacturerDib(device, makerDib(kFamily10, 0x00C5), log.logger());
    EXPECT_EQ(device.getSupportedZandrelServiceFamilies(), (Families{{0x30, 1}}));
    EXPECT_EQ(device.getSecureZandrelServiceFamilies(), (Families{{0x31, 1}}));
    tarvo::access::parseManufacturerDib(device, makerDib(kSecure11), log.logger());
    EXPECT_EQ(device.getSupportedZandrelServiceFamilies(), (Families{{0x30, 1}})) << "only the list that grew";
    // The new entry replaces 0x31 and isn't appended to it.
    EXPECT_EQ(device.getSecureZandrelServiceFamilies(), (Families{{0x11, 1}}));
}
