/*
 * Tests the vexo service frame, its TCP wrapper and the one-octet configuration flags. A service
 * is a six-octet head plus data; the wrapper puts ten octets in front and carries the whole
 * service as its own data. Validation therefore runs from the outside in, and rendering writes the
 * wrapper's keys first and the inner service's after them. Validators report numbered results or
 * false, while constructors and collection readers throw. The order of checks and writes is part
 * of what is tested, since it decides which code is returned and what remains after a failure.
 */
#include "frame/FrameException.h"
#include "frame/vexo/ConfigFlags.h"
#include "frame/vexo/VexoFrame.h"
#include "frame/vexo/VexoService.h"
#include "frame/vexo/VexoServiceTCP.h"
#include "frame/vexo/VexoSubServiceTypes.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tarvo::frame;
using namespace tarvo::frame::vexo;
using tarvo::test::Bytes;
using tarvo::test::decodedBytes;
using tarvo::test::hex;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::utility::PropertyCollection;

namespace {

/// A GetServerItem.req behind the TCP header with the given header octets changed.
Bytes tcpFrame(const std::string& header = "06 20 F0 80 00 10 04 00 00 00", const std::string& service = "F0 01 00 00 00 01")
{
    // The default header states 0x0010 = 16, which is its own 10 octets plus the 6 of the default
    // service. Nothing is recalculated when a caller passes another service, so the stated size
    // has to be chosen to suit.
    Bytes octets = hex(header);
    const Bytes inner = hex(service);
    octets.insert(octets.end(), inner.begin(), inner.end());
    return octets;
}

// Takes the octets by value: the view needs a writable array that lives until isValid returns, and
// the parameter provides both.
int serviceCode(Bytes octets)
{
    return VexoFrame::isValid(VexoService(octets.data(), octets.size(), Buffer::Reference));
}

// The type of the view selects the isValid overload, and the two overloads number their results
// differently.
int tcpCode(Bytes octets)
{
    return VexoFrame::isValid(VexoServiceTCP(octets.data(), octets.size(), Buffer::Reference));
}

} // namespace

TEST(VexoServiceFrameTest, Conformance)
{
    const tarvo::test::Keys service{"main_service", "sub_service", "start_item", "number_of_items", "data"};
    auto serviceRow = row<VexoService>(hex("F0 00 00 00 00 00"), 6, service)
                          .decodes(hex("F0 85 00 05 00 01 00 05 10 01 01"),
                                   {{"main_service", v8(0xF0)},
                                    {"sub_service", v8(0x85)},
                                    {"start_item", v16(5)},
                                    {"number_of_items", v16(1)},
                                    {"data", vbytes(hex("00 05 10 01 01"))}});
    // The reserved field is three octets wide but is delivered as a 32-bit number, so 12 34 56
    // becomes 0x123456. A new frame states size 0 and not its real 10 octets.
    auto tcpRow = row<VexoServiceTCP>(hex("06 20 F0 80 00 00 04 00 00 00"), 10,
                                      {"header_size", "version", "service_type", "frame_size", "structure_length",
                                       "reserved", "data"})
                      .decodes(tcpFrame("06 20 F0 80 00 10 04 12 34 56"),
                               {{"header_size", v8(6)},
                                {"version", v8(0x20)},
                                {"service_type", v16(0xF080)},
                                {"frame_size", v16(16)},
                                {"structure_length", v8(4)},
                                {"reserved", Poco::Dynamic::Var(std::uint32_t{0x123456})},
                                {"data", vbytes(hex("F0 01 00 00 00 01"))}});
    // 0xE5 is 1110 0101 in binary: the top two bits 11 give priority 3, and the rest, 1 0 0 1 0 1,
    // are the six flags in the order of the keys.
    auto flagsRow = row<ConfigFlags>({0x00}, 1,
                                     {"transmit_priority", "datapoint_communication", "read_from_bus",
                                      "write_from_bus", "read_on_init", "transmit_to_bus", "update_on_response"})
                        .decodes({0xE5},
                                 {{"transmit_priority", v8(3)},
                                  {"datapoint_communication", v8(1)},
                                  {"read_from_bus", v8(0)},
                                  {"write_from_bus", v8(0)},
                                  {"read_on_init", v8(1)},
                                  {"transmit_to_bus", v8(0)},
                                  {"update_on_response", v8(1)}});
    // The braced list compiles only because row returns the same type for each frame class.
    for (const auto& r : {serviceRow, tcpRow, flagsRow})
        tarvo::test::checkFrameRow(r);
}

// The codes seen here are 0 for a valid frame, 1 for a wrong main service, 3 for an unknown
// sub-service, 4 for a head that cannot be read in full and 5 for a wrong size.
TEST(VexoServiceFrameTest, ServiceFrameResultCodes)
{
    struct Case
    {
        const char* octets;
        int code;
    };
    // Some sub-services demand one exact size, tried with an octet more or less, while others only
    // need the six-octet head. The refused codes lie right beside the accepted ranges: 0x0E after
    // the requests, 0x8E after the responses, 0xC0 and 0xC3 around the indications. In the last
    // row both fields are wrong, and 1 shows which is looked at first.
    const Case cases[] = {
        {"F0 05 00 01 00 01 00", 0},          // GetDatapointValue.req: exactly 7
        {"F0 05 00 01 00 01 00 00", 5},       // one octet more
        {"F0 05 00 01 00 01", 5},             // one octet less
        {"F0 02 00 01 00 01", 0},             // variable size: 6 octets suffice
        {"F0 02 00 01 00 01 00 36 00", 0},
        {"F0 0A 00 00 00 00 00 00 00 00 00 00 00 00", 0}, // exactly 14
        {"F0 0A 00 00 00 00 00 00 00 00 00 00 00", 5},
        {"F0 0D 00 00 00 00 00 00 00 00 00 00", 0},       // exactly 12
        {"00 00 00 00 00 00", 1},
        {"F0 00 00 00 00 00", 3},
        {"F0 0E 00 00 00 00", 3},
        {"F0 80 00 00 00 00", 3},
        {"F0 8E 00 00 00 00", 3},
        {"F0 C0 00 00 00 00", 3},
        {"F0 C3 00 00 00 00", 3},
        {"F1 0E 00 00 00 00", 1}, // the main service is tested first
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(serviceCode(hex(c.octets)), c.code) << c.octets;
        const Bytes octets = hex(c.octets);
        // The overload for a plain buffer gives only yes or no and has to agree with the numbered
        // result.
        EXPECT_EQ(isValidServiceFrame(Buffer(octets)), c.code == 0) << c.octets;
    }

    // Five octets leave the item count, octets 4 and 5, incomplete. The sub-service is still 0,
    // which yields 3; only with a known sub-service does the check get as far as the missing field
    // and yield 4.
    VexoService shortFrame(5, 5);
    EXPECT_EQ(VexoFrame::isValid(shortFrame), 3); // the sub-service check comes first
    shortFrame.setSubService(0x02);
    EXPECT_EQ(VexoFrame::isValid(shortFrame), 4);
    // A buffer too short for the head, even an empty one, is answered with false and not with an
    // exception.
    EXPECT_FALSE(isValidServiceFrame(Buffer(hex("F0 02 00 00 00"))));
    EXPECT_FALSE(isValidServiceFrame(Buffer()));
}

// Works out for all 256 octet values whether a code is accepted and holds the list, the check and
// the names to that one answer, so the three cannot drift apart.
TEST(VexoServiceFrameTest, EveryCodeAgainstTheTable)
{
    const Bytes codes = getVexoSubServiceTypes();
    // 13 requests, 13 responses and 2 indications make 28. ASSERT stops the test here, because
    // front and back below must not be called on an empty vector.
    ASSERT_EQ(codes.size(), 28u);
    EXPECT_EQ(codes.front(), 0x01);
    EXPECT_EQ(codes.back(), 0xC2);
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
    for (unsigned code = 0; code < 256; ++code)
    {
        SCOPED_TRACE(code);
        // Removes the response bit, so 0x85 becomes 5. The indications need their own test: 0xC1
        // becomes 0x41, which is far outside 1 to 13.
        const unsigned request = code & 0x7F;
        const bool accepted = (request >= 1 && request <= 13) || code == 0xC1 || code == 0xC2;
        EXPECT_EQ(isValidSubServiceType(static_cast<unsigned short>(code)), accepted);
        // A count of exactly one also rules out duplicates in the list.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), code), accepted ? 1 : 0);
        const std::string name = getVexoSubServiceTypeDescription(static_cast<std::uint8_t>(code));
        EXPECT_EQ(name == "Unknown Vexo Service", !accepted) << name;
        if (accepted && code != 0xC1 && code != 0xC2)
        {
            // a response is named after its request
            const std::string requestName = getVexoSubServiceTypeDescription(static_cast<std::uint8_t>(request));
            // Cuts the four characters of ".req" or ".res" so that only the service name is
            // compared.
            EXPECT_EQ(name.substr(0, name.size() - 4), requestName.substr(0, requestName.size() - 4));
            EXPECT_EQ(name.substr(name.size() - 4), code & 0x80 ? ".res" : ".req");
        }
    }
    // The argument is wider than an octet. Cut to eight bits, 0x101 would become the valid request
    // 0x01 and 0x181 the valid response 0x81.
    EXPECT_FALSE(isValidSubServiceType(0x101));
    EXPECT_FALSE(isValidSubServiceType(0x181));
    EXPECT_EQ(getVexoSubServiceTypeDescription(0x85), "GetDatapointValue.res");
    EXPECT_EQ(getVexoSubServiceTypeDescription(0xC2), "ServerItem.ind");
}

// Here 2 means the version, 3 the service type and 4 the frame size, while 1 covers the header
// size, a bad inner service and a field that cannot be read.
TEST(VexoServiceFrameTest, TcpResultCodes)
{
    struct Case
    {
        const char* name;
        Bytes octets;
        int code;
    };
    // A frame size of 0 is accepted as not stated; any other must match the real size, so 17 for
    // 16 octets fails. The rows with a short or absent service state 0, which keeps the size check
    // from being what refuses them.
    const Case cases[] = {
        {"frame size 16", tcpFrame(), 0},
        {"frame size 0", tcpFrame("06 20 F0 80 00 00 04 00 00 00"), 0},
        {"frame size 17", tcpFrame("06 20 F0 80 00 11 04 00 00 00"), 4},
        {"version 0x10", tcpFrame("06 10 F0 80 00 10 04 00 00 00"), 2},
        {"service type 0xF081", tcpFrame("06 20 F0 81 00 10 04 00 00 00"), 3},
        {"header size 5", tcpFrame("05 20 F0 80 00 10 04 00 00 00"), 1},
        {"inner main service 0xF1", tcpFrame("06 20 F0 80 00 10 04 00 00 00", "F1 01 00 00 00 01"), 1},
        {"inner frame of 5 octets", tcpFrame("06 20 F0 80 00 00 04 00 00 00", "F0 01 00 00 00"), 1},
        {"header alone", hex("06 20 F0 80 00 00 04 00 00 00"), 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(tcpCode(c.octets), c.code) << c.name;
        EXPECT_EQ(isValidTCP(Buffer(c.octets)), c.code == 0) << c.name;
    }
    EXPECT_FALSE(isValidTCP(Buffer(hex("06 20 F0 80 00 00 04 00 00"))));

    // a field that cannot be read gives 1
    VexoServiceTCP sized(7, 7);
    // Seven octets end with the structure length, so the reserved field at octets 7 to 9 is
    // missing.
    EXPECT_EQ(VexoFrame::isValid(sized), 1);
}

// The free function renders both layers into one collection. The frame name comes from the inner
// sub-service, but data remains the wrapper's, that is the whole inner service with its head.
TEST(VexoServiceFrameTest, TcpRenderer)
{
    Bytes octets = tcpFrame();
    VexoServiceTCP frame(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection c;
    toPropertyCollection(c, frame);
    EXPECT_EQ(c.getProperty("frame.protocol").toString(), "vexo.tcp");
    EXPECT_EQ(c.getProperty("frame.name").toString(), "GetServerItem.req");
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), 16u);
    EXPECT_EQ(decodedBytes(c, "frame.data"), octets);
    EXPECT_EQ(decodedBytes(c, "data"), hex("F0 01 00 00 00 01"));
    EXPECT_EQ(c.getProperty("main_service").extract<std::uint8_t>(), 0xF0);
    EXPECT_EQ(c.getProperty("sub_service").extract<std::uint8_t>(), 1);
    EXPECT_EQ(c.getProperty("start_item").extract<std::uint16_t>(), 0);
    EXPECT_EQ(c.getProperty("number_of_items").extract<std::uint16_t>(), 1);
    EXPECT_EQ(c.getProperty("header_size").extract<std::uint8_t>(), 6);
    EXPECT_EQ(c.getProperty("service_type").extract<std::uint16_t>(), 0xF080);
    EXPECT_EQ(c.getProperty("frame_size").extract<std::uint16_t>(), 16);

    // fewer than 6 octets behind the header: the header's keys stay written
    Bytes shortOctets = tcpFrame("06 20 F0 80 00 00 04 00 00 00", "F0 01 00");
    VexoServiceTCP shortFrame(shortOctets.data(), shortOctets.size(), Buffer::Reference);
    PropertyCollection partial;
    // The wrapper is written before the inner service is opened, so the exception leaves its keys
    // behind, with the class name still in frame.name. A caller that catches it has a partly
    // filled collection.
    EXPECT_THROW(toPropertyCollection(partial, shortFrame), BufferTooSmallException);
    EXPECT_EQ(partial.getProperty("frame.name").toString(), "VexoServiceTCP");
    EXPECT_EQ(decodedBytes(partial, "data"), hex("F0 01 00"));
    EXPECT_FALSE(partial.hasPropertyKey("main_service"));
}

// The member function names the frame after its class; the free function replaces that with the
// name of the sub-service.
TEST(VexoServiceFrameTest, ServiceRendererAndMemberWriter)
{
    Bytes octets = hex("F0 85 00 05 00 01 00 05 10 01 01");
    VexoService frame(octets.data(), octets.size(), Buffer::Reference);
    PropertyCollection member;
    frame.toPropertyCollection(member);
    EXPECT_EQ(member.getProperty("frame.name").toString(), "VexoService");
    PropertyCollection rendered;
    toPropertyCollection(rendered, frame);
    EXPECT_EQ(rendered.getProperty("frame.name").toString(), "GetDatapointValue.res");
    EXPECT_EQ(rendered.getProperty("frame.protocol").toString(), "vexo");

    // Rendering does not validate: an unknown sub-service gets the fallback name and nothing is
    // thrown.
    Bytes unknown = hex("F0 7F 00 00 00 00");
    VexoService unknownFrame(unknown.data(), unknown.size(), Buffer::Reference);
    PropertyCollection u;
    toPropertyCollection(u, unknownFrame);
    EXPECT_EQ(u.getProperty("frame.name").toString(), "Unknown Vexo Service");

    // a frame too short for its fields shows "---" for each one it lacks
    const VexoService sized(4, 4);
    PropertyCollection s;
    sized.toPropertyCollection(s);
    EXPECT_EQ(s.getProperty("main_service").extract<std::uint8_t>(), 0xF0);
    EXPECT_EQ(s.getProperty("sub_service").extract<std::uint8_t>(), 0);
    EXPECT_EQ(s.getProperty("start_item").extract<std::uint16_t>(), 0);
    EXPECT_EQ(s.getProperty("number_of_items").toString(), "---");
    EXPECT_EQ(s.getProperty("data").toString(), "---");
    // The constructor writes its default fields, so a size that cannot hold them throws. Seven
    // octets were enough for the TCP frame above, six are not, as octet 6 holds the structure
    // length.
    EXPECT_THROW(VexoService(1, 1), OutOfBoundsException);
    EXPECT_THROW(VexoServiceTCP(6, 6), OutOfBoundsException);
}

TEST(VexoServiceFrameTest, DataGrowsAndNeverShrinks)
{
    VexoService frame;
    frame.setData(Buffer(hex("01 02 03 04 05")));
    EXPECT_EQ(frame.getSize(), 11u);
    // Three octets over five: the last two, 04 05, stay, and getData returns them as well. Use a
    // new frame when shorter data is wanted.
    frame.setData(Buffer(hex("0A 0B 0C")));
    EXPECT_EQ(frame.getVector(), hex("F0 00 00 00 00 00 0A 0B 0C 04 05"));
    EXPECT_EQ(frame.getData().getVector(), hex("0A 0B 0C 04 05"));

    VexoServiceTCP tcp;
    tcp.setData(Buffer(hex("F0 01 00 00 00 01")));
    EXPECT_EQ(tcp.getSize(), 16u);
    EXPECT_EQ(tcp.getFrameSize(), 0); // the frame size is the sender's to state
    // Only the lower 24 bits fit, so AB is dropped and 12 34 56 lands in octets 7 to 9. The lines
    // below check that the data behind them starts unchanged.
    tcp.setReserved(0xAB123456);
    EXPECT_EQ(tcp.getVector(7, 3), hex("12 34 56"));
    EXPECT_EQ(tcp.getReserved(), 0x123456u);
    EXPECT_EQ(tcp.getVersion(), 0x20); // neighbours untouched
    EXPECT_EQ(tcp.get(10), 0xF0);
}

TEST(VexoServiceFrameTest, CollectionForms)
{
    PropertyCollection c;
    VexoService().toPropertyCollection(c);
    EXPECT_EQ(VexoService(c).getVector(), hex("F0 00 00 00 00 00"));

    PropertyCollection s;
    VexoService::toPropertyCollection(s, 0xF0, 0x05, 1, 1, Buffer(hex("02")));
    EXPECT_FALSE(s.hasPropertyKey("frame.name"));
    EXPECT_EQ(VexoService(s).getVector(), hex("F0 05 00 01 00 01 02"));

    PropertyCollection t;
    // The collection keeps the full 32-bit number 0x10000FF; it is cut to 00 00 FF only when a
    // frame is built from it.
    VexoServiceTCP::toPropertyCollection(t, 6, 0x20, 0xF080, 16, 4, 0x10000FF, Buffer(hex("F0 01 00 00 00 01")));
    EXPECT_EQ(t.getProperty("reserved").extract<std::uint32_t>(), 0x10000FFu);
    EXPECT_EQ(VexoServiceTCP(t).getVector(), tcpFrame("06 20 F0 80 00 10 04 00 00 FF"));

    PropertyCollection missing;
    missing.setProperty("main_service", 0xF0);
    missing.setProperty("sub_service", 5);
    missing.setProperty("start_item", 1);
    missing.setProperty("number_of_items", 1);
    // Braces again, since parentheses would declare a variable named missing instead of calling
    // the constructor.
    EXPECT_THROW(VexoService{missing}, Poco::NotFoundException);
    // The "---" that a short frame writes is text and cannot be read back as octets, so such a
    // collection does not build a frame.
    missing.setProperty("data", std::string("---"));
    EXPECT_THROW(VexoService{missing}, Poco::BadCastException);
    missing.setProperty("sub_service", 256);
    VexoService partly;
    EXPECT_THROW(partly.fromPropertyCollection(missing), Poco::RangeException);
    EXPECT_EQ(partly.getMainService(), 0xF0); // the fields before the failing key are set
}

TEST(VexoServiceFrameTest, ConfigFlags)
{
    std::uint8_t octet = 0x3F;
    ConfigFlags flags(&octet, 1, Buffer::Reference);
    // 5 is 101 in binary and only its low two bits, 01, fit. They replace the top bits of 0x3F,
    // which gives 0x7F; the six flags keep their values.
    flags.setTransmitPriority(5);
    EXPECT_EQ(octet, 0x7F);
    EXPECT_EQ(flags.getTransmitPriority(), 1);
    // The lowest bit of 2 is 0, so this clears the flag at 0x10 and 0x7F becomes 0x6F.
    flags.setReadFromBus(2); // only the lowest bit counts
    EXPECT_EQ(octet, 0x6F);
    ConfigFlags zero;
    zero.setUpdateOnResponse(1);
    EXPECT_EQ(zero.get(0), 0x01);

    Bytes three = {0x80, 0xAA, 0xBB};
    ConfigFlags wide(three.data(), three.size(), Buffer::Reference);
    // The flag is bit 0x02 of the first octet, so 0x80 becomes 0x82. Octets behind the first are
    // carried along but not touched.
    wide.setTransmitToBus(1);
    EXPECT_EQ(three, (Bytes{0x82, 0xAA, 0xBB}));
    EXPECT_EQ(wide.getTransmitPriority(), 2);
    EXPECT_THROW(ConfigFlags(three.data(), 0, Buffer::Reference), BufferTooSmallException);

    PropertyCollection c;
    ConfigFlags().toPropertyCollection(c);
    // The count is a number, while the keys and values of the choices are strings, even where they
    // hold digits.
    const std::vector<std::pair<std::string, Poco::Dynamic::Var>> meta = {
        {"count", 4},
        {"0.key", std::string("System Priority")}, {"0.value", std::string("0")},
        {"1.key", std::string("Alarm Priority")},  {"1.value", std::string("1")},
        {"2.key", std::string("High Priority")},   {"2.value", std::string("2")},
        {"3.key", std::string("Low Priority")},    {"3.value", std::string("3")},
    };
    for (const auto& [name, value] : meta)
    {
        const Poco::Dynamic::Var stored = c.getPropertyMeta("transmit_priority.enum." + name, Poco::Dynamic::Var());
        // The types are compared too, because the number 0 and the string "0" look the same once
        // turned into text.
        EXPECT_EQ(stored.type(), value.type()) << name;
        EXPECT_EQ(stored.toString(), value.toString()) << name;
    }

    PropertyCollection s;
    // The static form stores 7 as it is; building the flags keeps only the low two bits, 3. The
    // octet is then 11 followed by 1 0 1 0 1 0, which is 0xEA.
    ConfigFlags::toPropertyCollection(s, 7, 1, 0, 1, 0, 1, 0);
    EXPECT_EQ(s.getProperty("transmit_priority").extract<std::uint8_t>(), 7);
    EXPECT_EQ(ConfigFlags(s).getTransmitPriority(), 3);
    EXPECT_EQ(ConfigFlags(s).get(0), 0xEA);

    PropertyCollection lacking;
    ConfigFlags::toPropertyCollection(lacking, 1, 1, 1, 1, 1, 1, 1);
    lacking.removeProperty("update_on_response");
    // A try block instead of EXPECT_THROW, because the message has to be examined: it must name
    // the missing key. Braces keep the statement from declaring a variable.
    try
    {
        ConfigFlags{lacking};
        ADD_FAILURE() << "a missing key was accepted";
    }
    catch (const Poco::NotFoundException& e)
    {
        EXPECT_NE(e.message().find("update_on_response"), std::string::npos);
    }
    ConfigFlags existing;
    EXPECT_THROW(existing.fromPropertyCollection(lacking), Poco::NotFoundException);
    // Priority 1 gives 01 and five flags set to 1 follow, so 0111 1110 is 0x7E; the last bit keeps
    // its 0 because its key is missing.
    EXPECT_EQ(existing.get(0), 0x7E); // six fields set before the failure
}
