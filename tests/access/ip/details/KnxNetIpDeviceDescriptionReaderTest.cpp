/*
 * Runs the device description reader against a fake KNXnet/IP server on the local host. The reader
 * sends a description request and, if the answer reports core version 2, an extended search
 * request whose answer is merged into the same device record. The tests script the server's
 * replies, then compare the resulting record, the number and content of the requests the server
 * received, and the retry messages in the log. The server has to be configured before the reader
 * is called, since the calls block until they have an answer or give up.
 */
#include "access/ip/details/KnxNetIpDeviceDescriptionReader.h"

#include "knx/Maker.h"
#include "support/FakeKnxNetIpServer.h"
#include "support/LogCapture.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tarvo::test;
using tarvo::access::KnxNetIpDevice;
using tarvo::access::KnxNetIpDeviceDescriptionReader;
using Script = FakeKnxNetIpServer::Script;
using Reply = FakeKnxNetIpServer::Reply;
using Bytes = FakeKnxNetIpServer::Bytes;
using Families = KnxNetIpDevice::ServiceFamilies;
using std::chrono::milliseconds;

namespace {

// The reader's retry messages go to this logger; the tests compare them in full, so they show the
// number and order of failed attempts.
const char* const kReaderLogger = "knx.access.KnxNetIpDeviceDescriptionReader";

/// A server of core version 2 with secured families, tunnelling slots, extended device
/// information and a maker DIB.
FakeKnxNetIpServer::Device version2Device()
{
    FakeKnxNetIpServer::Device device;
    device.name = "version 2";
    device.families = {{2, 2}, {3, 2}, {4, 2}, {9, 1}};
    device.secureFamilies = {{3, 1}, {4, 1}};
    device.tunnelling = FakeKnxNetIpServer::TunnellingInfo{248, {{0x11FB, 0x0005}, {0x11FC, 0x0007}}};
    device.extended = FakeKnxNetIpServer::ExtendedInfo{0x01, 254, 0x091A};
    // The leading 0x08 is the length of the whole block, eight octets with the maker code in the
    // middle; the closing 0x10, 0x01 is read back as service family 0x10 in version 1.
    device.additionalDibs = {0x08, 0xFE, tarvo::knx::Maker::ManufacturerCode >> 8,
                             tarvo::knx::Maker::ManufacturerCode & 0xFF, 0x01, 0x04, 0x10, 0x01};
    return device;
}

/// The endpoint HPAI of a received discovery request.
Bytes endpointOf(const Bytes& request)
{
    // Skips the six-octet header and takes the eight octets of the HPAI, so the request must have
    // at least 14 octets.
    return Bytes(request.begin() + 6, request.begin() + 14);
}

/// A whole description response less its last octets (its header still counts them).
Bytes cutDescriptionResponse()
{
    // 60 octets of body and a six-octet header make 66; cutting to 40 leaves a total length that
    // no longer fits the datagram.
    Bytes frame = FakeKnxNetIpServer::frame(kDescriptionResponse, Bytes(60, 0x00));
    frame.resize(40);
    return frame;
}

// Builds the expected HPAI: length 8, protocol 0x01, four address octets and the port with its
// high octet first, so port 3671 (0x0E57) ends in 0E 57.
Bytes hpai(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, unsigned short port)
{
    return Bytes{0x08, 0x01, a, b, c, d, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port & 0xFF)};
}

class DescriptionReader : public ::testing::Test
{
protected:
    // Returns a reference to the reader's result; the tests finish with it before they call the
    // reader again.
    const KnxNetIpDevice& readAll() { return reader.readAllDescriptions(FakeKnxNetIpServer::Host, server.udpPort()); }

    // Declared first, so the log is captured before the server and the reader exist and until both
    // are gone.
    LogCapture log{{kReaderLogger}};
    FakeKnxNetIpServer server;
    KnxNetIpDeviceDescriptionReader reader{FakeKnxNetIpServer::Host};
};

} // namespace

TEST_F(DescriptionReader, CoreVersion1NeedsOneRequest)
{
    const KnxNetIpDevice& device = readAll();
    EXPECT_EQ(server.received(kDescriptionRequest).size(), 1u);
    // Core version 1, family {2, 1} below, has no extended search, so the reader must not send
    // one.
    EXPECT_TRUE(server.received(kSearchRequestExtended).empty());
    EXPECT_TRUE(log.texts().empty());

    EXPECT_EQ(device.getDeviceFriendlyName(), "fake server");
    EXPECT_EQ(device.getIndividualAddress(), 0x11FF);
    EXPECT_EQ(device.getKnxMedium(), 0x02);
    EXPECT_EQ(device.getSerialNumber().toInteger(), 0x00FA12345678ull);
    EXPECT_EQ(device.getRoutingMulticastAddress().toString(), "224.0.23.12");
    EXPECT_EQ(device.getSupportedServiceFamilies(), (Families{{2, 1}, {3, 1}, {4, 1}}));
    // Address and port are those the reader was asked to contact.
    EXPECT_EQ(device.getIpAddress().toString(), "127.0.0.1");
    EXPECT_EQ(device.getPortNumber(), server.udpPort());
    EXPECT_EQ(device.getNetworkInterface().toString(), "127.0.0.1");
    EXPECT_TRUE(device.getSecureServiceFamilies().empty());
    // Without the extended answer this value stays unset rather than zero.
    EXPECT_FALSE(device.getMaximalInterfaceAPDULength().has_value());
}

TEST_F(DescriptionReader, CoreVersion2AddsTheExtendedDescription)
{
    server.configure([](Script& s) { s.device = version2Device(); });
    const KnxNetIpDevice& device = readAll();
    ASSERT_EQ(server.received(kSearchRequestExtended).size(), 1u);
    const Bytes extended = server.received(kSearchRequestExtended)[0];
    // The first 14 octets are the header and the endpoint; what follows is the list of wanted
    // blocks, with its own length of 4 in front.
    EXPECT_EQ(Bytes(extended.begin() + 14, extended.end()), (Bytes{0x04, 0x04, 0x06, 0x07}))
        << "asks for the secured families and the tunnelling information";

    EXPECT_EQ(device.getDeviceFriendlyName(), "version 2");
    EXPECT_EQ(device.getServiceVersion(tarvo::knx::ServiceFamilyID::Core), 2);
    EXPECT_EQ(device.getSecureServiceFamilies(), (Families{{3, 1}, {4, 1}}));
    // The interface APDU length of 248 comes with the tunnelling information, the local one of 254
    // below with the extended device information.
    EXPECT_EQ(device.getMaximalInterfaceAPDULength(), std::optional<std::uint16_t>(248));
    ASSERT_EQ(device.getTunnelingSlots().size(), 2u);
    EXPECT_EQ(device.getTunnelingSlots()[1].individualAddress, 0x11FC);
    EXPECT_EQ(device.getTunnelingSlots()[1].status, 0x0007);
    EXPECT_EQ(device.getMediumStatus(), std::optional<std::uint8_t>(0x01));
    EXPECT_EQ(device.getMaximalLocalAPDULength(), std::optional<std::uint16_t>(254));
    EXPECT_EQ(device.getDeviceDescriptorType0(), std::optional<std::uint16_t>(0x091A));
    EXPECT_EQ(device.getSupportedZandrelServiceFamilies(), (Families{{0x10, 1}})) << "from the description's maker DIB";
    EXPECT_TRUE(log.texts().empty());
}

namespace {

// first replaces the server's answer to the first request; name becomes part of the test name.
struct SpoiledAnswer
{
    const char* name;
    Reply first;
};

// Found by GoogleTest through the argument type; without it a failing parameter would be printed
// as raw bytes.
void PrintTo(const SpoiledAnswer& c, std::ostream* out)
{
    *out << c.name;
}

// Adds the parameter to the common fixture, so the test has both GetParam() and the server, log
// and reader members.
class SpoiledFirstAnswer : public DescriptionReader, public ::testing::WithParamInterface<SpoiledAnswer>
{
};

// Three ways to spoil an answer: another service type, a datagram shorter than its header says,
// and a complete frame whose body has 3 octets although its first block claims 0x36, 54.
const SpoiledAnswer kSpoiledAnswers[] = {
    {"WrongServiceType", Reply().as(kSearchResponse)},
    {"CutFrame", Reply().strayOf(cutDescriptionResponse())},
    {"ShortBody", Reply().strayOf(FakeKnxNetIpServer::frame(kDescriptionResponse, Bytes{0x36, 0x01, 0x02}))},
};

} // namespace

TEST_P(SpoiledFirstAnswer, CostsOneAttempt)
{
    // The script has one entry, for the first request; the second request gets the server's
    // regular answer, so two requests and one log line are expected.
    server.configure([&](Script& s) { s.description.scripted = {{GetParam().first}}; });
    const KnxNetIpDevice& device = readAll();
    EXPECT_EQ(device.getDeviceFriendlyName(), "fake server");
    EXPECT_EQ(server.received(kDescriptionRequest).size(), 2u);
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"readDescription, (Retries 1)"}));
}

// GoogleTest demands unique test names of letters, digits and underscores, so the names in the
// table must not contain spaces.
INSTANTIATE_TEST_SUITE_P(Answers, SpoiledFirstAnswer, ::testing::ValuesIn(kSpoiledAnswers),
                         [](const ::testing::TestParamInfo<SpoiledAnswer>& info) { return info.param.name; });

TEST_F(DescriptionReader, TheAnswerIsTakenFromWhicheverAddressItComes)
{
    FakeKnxNetIpServer::Device other;
    other.name = "other sender";
    // answered is the device name the reader must end up with, and extended the number of extended
    // requests that follow.
    const struct
    {
        const char* name;
        std::function<void(Script&)> script;
        const char* answered;
        std::size_t extended;
    } cases[] = {
        {"the server's second address, both kinds of answer",
         [](Script& s) {
             s.device = version2Device();
             s.answerFromSecondHost = true;
         },
         "version 2", 1},
        {"another port of the same host, the first datagram",
         [&](Script& s) { s.description.scripted = {{Reply().spoofed().from(other), Reply().after(milliseconds(100))}}; },
         "other sender", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new server and reader for each row keep the request counts apart; the log belongs to
        // the fixture and is cleared instead.
        FakeKnxNetIpServer answering;
        answering.configure(c.script);
        KnxNetIpDeviceDescriptionReader fresh{FakeKnxNetIpServer::Host};
        log.channel().clear();
        const KnxNetIpDevice& device = fresh.readAllDescriptions(FakeKnxNetIpServer::Host, answering.udpPort());
        EXPECT_EQ(device.getDeviceFriendlyName(), c.answered);
        EXPECT_EQ(device.getIpAddress().toString(), FakeKnxNetIpServer::Host) << "the server asked";
        EXPECT_EQ(answering.received(kDescriptionRequest).size(), 1u);
        EXPECT_EQ(answering.received(kSearchRequestExtended).size(), c.extended);
        EXPECT_TRUE(log.texts().empty());
    }
}

TEST_F(DescriptionReader, EndpointIsTheBoundSocketOrTheRouteBack)
{
    server.configure([](Script& s) { s.device = version2Device(); });
    readAll();
    const auto plainDescription = server.received(kDescriptionRequest).at(0);
    const auto plainExtended = server.received(kSearchRequestExtended).at(0);
    // Octets 6 to 9 are the HPAI's length, its protocol and the start of a loopback address.
    EXPECT_EQ(Bytes(plainDescription.begin() + 6, plainDescription.begin() + 10), (Bytes{0x08, 0x01, 127, 0}));
    EXPECT_NE(endpointOf(plainDescription), hpai(127, 0, 0, 1, 0)) << "the bound port";
    // Both requests leave from the same host, so different endpoints show that a new socket is
    // bound for the second one.
    EXPECT_NE(endpointOf(plainExtended), endpointOf(plainDescription)) << "the extended description binds anew";

    // Empties the record of requests, so at(0) below finds those of the second call.
    server.clearLog();
    const KnxNetIpDevice& device =
        reader.getDescription(FakeKnxNetIpServer::Host, FakeKnxNetIpServer::Host, server.udpPort(), true);
    EXPECT_EQ(device.getTunnelingSlots().size(), 2u) << "answered to the sender";
    EXPECT_EQ(endpointOf(server.received(kDescriptionRequest).at(0)), hpai(127, 0, 0, 1, 0));
    EXPECT_EQ(endpointOf(server.received(kSearchRequestExtended).at(0)), hpai(127, 0, 0, 1, 0));
}

TEST_F(DescriptionReader, ExtendedDescriptionOfAFoundRecordKeepsWhatTheAnswerLacks)
{
    FakeKnxNetIpServer::Device device = version2Device();
    // Takes the tunnelling block out of the extended answer, so slots and interface APDU length
    // have no new value.
    device.tunnelling.reset();
    server.configure([&](Script& s) { s.device = device; });
    // Stands for a device found earlier, with values that differ from the server's, so kept and
    // replaced fields can be told apart.
    KnxNetIpDevice found;
    found.setIpAddress(tarvo::knx::IpAddress(FakeKnxNetIpServer::Host));
    found.setPortNumber(server.udpPort());
    found.setSupportedZandrelServiceFamilies({{0x20, 1}});
    found.setTunnelingSlots({tarvo::access::TunnelingSlot(0x1101, 0x0001)});
    found.setMaximalInterfaceAPDULength(55);

    const KnxNetIpDevice& completed = reader.readExtendedDescription(found);
    // The record already has address and port, so the extended request goes out without a
    // description request before it.
    EXPECT_TRUE(server.received(kDescriptionRequest).empty());
    EXPECT_EQ(completed.getSecureServiceFamilies(), (Families{{3, 1}, {4, 1}}));
    // The slot 0x1101, the length 55 and the family {0x20, 1} survive because the answer does not
    // bring them; the secured families above are new from the answer.
    ASSERT_EQ(completed.getTunnelingSlots().size(), 1u);
    EXPECT_EQ(completed.getTunnelingSlots()[0].individualAddress, 0x1101);
    EXPECT_EQ(completed.getMaximalInterfaceAPDULength(), std::optional<std::uint16_t>(55));
    EXPECT_EQ(completed.getSupportedZandrelServiceFamilies(), (Families{{0x20, 1}}));
}

TEST_F(DescriptionReader, FailedExtendedDescriptionRepeatsTheDescription)
{
    // Three wrong answers to the extended description fail the first attempt as a whole.
    server.configure([](Script& s) {
        s.device = version2Device();
        // Uses up the three inner attempts of the first round. The second round starts again with
        // a description request and gets a regular extended answer, which makes 2 description and
        // 3 + 1 extended requests.
        s.extendedSearch.scripted = {{Reply().as(kSearchResponse)}, {Reply().as(kSearchResponse)},
                                     {Reply().as(kSearchResponse)}};
    });
    const KnxNetIpDevice& device = readAll();
    EXPECT_EQ(device.getTunnelingSlots().size(), 2u);
    EXPECT_EQ(server.received(kDescriptionRequest).size(), 2u);
    EXPECT_EQ(server.received(kSearchRequestExtended).size(), 4u);
    // The three inner failures are logged first, then the one outer failure they add up to.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "readExtendedDescription, (Retries 1)", "readExtendedDescription, (Retries 2)",
                               "readExtendedDescription, (Retries 3)", "readDescription, (Retries 1)"}));
}

// Slow by design: the two checked gaps alone take nearly eight seconds.
TEST_F(DescriptionReader, SlowSilentServerThreeAttemptsFourSecondsApart)
{
    // The server still records the requests but sends nothing back, so each attempt has to run
    // into its timeout.
    server.configure([](Script& s) { s.description.answer = false; });
    try
    {
        readAll();
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "No answer from device (Timeout KNXnet/IP description response frame; reties: 2)");
    }
    std::vector<FakeKnxNetIpServer::Clock::time_point> times;
    // The times are those the server recorded, and requests of other service types are left out.
    for (const auto& frame : server.frames())
        if (frame.serviceType() == kDescriptionRequest)
            times.push_back(frame.time);
    ASSERT_EQ(times.size(), 3u);
    for (std::size_t i = 1; i < times.size(); ++i)
    {
        const auto apart = std::chrono::duration_cast<milliseconds>(times[i] - times[i - 1]).count();
        // The pause is about four seconds; the lower bound allows 100 ms less because arrival is
        // measured, not sending, and the upper one allows a second for a busy machine.
        EXPECT_GE(apart, 3900);
        EXPECT_LE(apart, 5000);
    }
    // Each of the three attempts is logged, the last one too, before the exception is thrown.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"readDescription, (Retries 1)", "readDescription, (Retries 2)",
                                                     "readDescription, (Retries 3)"}));
}
