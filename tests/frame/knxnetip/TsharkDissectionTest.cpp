/*
 * Builds KNXnet/IP frames with the library, hands their octets to tshark and compares the fields
 * it prints with the values that went in. frames() and secureFrames() return lists of Expected
 * entries, a frame paired with field names and their printed text; expectDissected() passes one
 * list through TsharkPeer and checks the results by position. Discovery and feature frames travel
 * over UDP, secure ones over TCP, and a further test sends a mismatched endpoint to show that the
 * dissector does object. The secure frames take their values from the shared wire vectors and are
 * also compared with them octet for octet, which needs no tshark.
 */
#include "frame/knxnetip/Frame.h"
#include "support/TelegramBytes.h"
#include "support/TsharkPeer.h"
#include "support/WireVectors.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::knx::ServiceType;
using tarvo::test::TsharkPeer;
using tarvo::test::WireVector;
using Bytes = std::vector<std::uint8_t>;

// Frames built by the library, read back by an independent dissector.

namespace {

// The address is one number with its first octet on top: 0xC0A8010A reads back as 192.168.1.10. An
// endpoint takes eight octets of a frame, which the expected total lengths count on.
Hpai udpEndpoint(std::uint32_t address, std::uint16_t port)
{
    Hpai hpai;
    hpai.setHostProtocolCode(1); // IPv4 over UDP, as the carrier
    hpai.setIpAddress(address);
    hpai.setPortNumber(port);
    return hpai;
}

DeviceInformationDIB device()
{
    DeviceInformationDIB dib;
    dib.setMedium(0x02);
    dib.setIndividualAddress(0x110A);
    dib.setSerialNumber({0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
    dib.setRoutingMulticastAddress(0xE000170C);
    dib.setMAC({0x02, 0x00, 0x5E, 0x10, 0x20, 0x30});
    dib.setDeviceFriendlyName("KNX IP interface");
    return dib;
}

// Only the ids are set; the versions keep what ServiceFamily starts with and are not compared.
// Three entries of two octets after a two-octet head make 8 octets, so one more family raises the
// total length of three expected frames by 2.
SupportedServicesDIB families()
{
    std::vector<ServiceFamily> entries(3);
    entries[0].setId(0x02);
    entries[1].setId(0x03);
    entries[2].setId(0x04);
    SupportedServicesDIB dib;
    dib.setSupportedServiceFamilies(entries);
    return dib;
}

// The size is settled at construction, ahead of the setters: six octets come before the value, the
// first four being the connection header. An empty value, as in the feature get, gives a body of 6
// and a frame of 12; the two octets of the feature response give 14.
TunnelingFeatureBody feature(std::uint8_t channel, std::uint8_t sequence, std::uint8_t id, const Bytes& value)
{
    TunnelingFeatureBody body(6 + value.size());
    body.getConnectionHeader().setCommunicationChannelId(channel);
    body.getConnectionHeader().setSequenceCounter(sequence);
    body.setFeatureIdentifier(id);
    body.setFeatureValue(value);
    return body;
}

struct Expected
{
    // Not owned, so the text must outlive the entry. frames() uses literals, secureFrames() points
    // into the names of the wire vector rows.
    const char* name;
    KnxNetIpFrame frame;
    // Wireshark field names and the exact text tshark prints for them. A field that occurs several
    // times in a frame is one string, joined by commas in order of occurrence.
    std::map<std::string, std::string> fields;
};

std::vector<Expected> frames()
{
    const Hpai control = udpEndpoint(0xC0A8010A, 3671);
    ExtendedSearchRequestBody extendedRequest(udpEndpoint(0xC0A80164, 50100));
    // One search parameter asking for two description types: a two-octet head and the types 6 and
    // 7. With header and endpoint that makes 6 + 8 + 4 = 18.
    extendedRequest.setSRPs({RequestSRP({6, 7})});

    TunnellingInformationDIB tunnelling;
    tunnelling.setMaximalInterfaceAPDULength(254);
    // A slot takes four octets, its address and its status, behind four octets of head and APDU
    // length: 4 + 2 * 4 = 12 for this DIB.
    std::vector<TunnellingSlot> slots(2);
    slots[0].setIndividualAddress(0x1101);
    slots[0].setStatus(0x0007);
    slots[1].setIndividualAddress(0x1102);
    slots[1].setStatus(0x0005);
    tunnelling.setTunnelingSlots(slots);
    ExtendedSearchResponseBody extendedResponse(control);
    // device() still means the function here. The map of the same name declared next hides it,
    // which is why the later calls are written ::device(). The order of the DIBs shows in the
    // expected type list 0x01,0x02,0x07.
    extendedResponse.setDIBs({device(), families(), tunnelling});

    const std::map<std::string, std::string> device = {{"knxip.sernr", "0x000000fa12345678"},
                                                       {"knxip.device.name", "KNX IP interface"},
                                                       {"knxip.knxaddr", "0x110a"},
                                                       {"knxip.mcaddr", "224.0.23.12"},
                                                       {"knxip.macaddr", "02:00:5e:10:20:30"}};
    // Fields of the frame first: a field the device DIB names as well keeps the frame's value.
    auto with = [](std::map<std::string, std::string> fields, const std::map<std::string, std::string>& more) {
        // insert() leaves a key that is already there untouched. The extended response relies on
        // it: its own list of three addresses stays, where the device map would put just 0x110a.
        fields.insert(more.begin(), more.end());
        return fields;
    };
    // The total lengths are sums to redo after a change: 6 octets of header, 8 of endpoint, 54 of
    // device DIB and 8 of families give 76 for the search response, 68 without the endpoint, and
    // 88 for the extended one with its 12 octets of tunnelling DIB.
    return {
        {"search request",
         KnxNetIpFrame(ServiceType{0x0201}, control),
         {{"knxip.service", "0x0201"}, {"knxip.totallength", "14"}, {"knxip.ipaddr", "192.168.1.10"},
          {"knxip.port", "3671"}}},
        {"search response",
         KnxNetIpFrame(ServiceType{0x0202}, SearchResponseBody(control, ::device(), families())),
         with({{"knxip.service", "0x0202"}, {"knxip.totallength", "76"}, {"knxip.ipaddr", "192.168.1.10"},
               {"knxip.port", "3671"}, {"knxip.dibtype", "0x01,0x02"}},
              device)},
        {"description request",
         KnxNetIpFrame(ServiceType{0x0203}, udpEndpoint(0x7F000001, 40000)),
         {{"knxip.service", "0x0203"}, {"knxip.totallength", "14"}, {"knxip.ipaddr", "127.0.0.1"},
          {"knxip.port", "40000"}}},
        {"description response",
         KnxNetIpFrame(ServiceType{0x0204}, DescriptionResponseBody(::device(), families())),
         with({{"knxip.service", "0x0204"}, {"knxip.totallength", "68"}, {"knxip.dibtype", "0x01,0x02"}}, device)},
        {"extended search request",
         KnxNetIpFrame(ServiceType{0x020B}, extendedRequest),
         {{"knxip.service", "0x020b"}, {"knxip.totallength", "18"}, {"knxip.ipaddr", "192.168.1.100"},
          {"knxip.port", "50100"}, {"knxip.srp.type", "0x04"}}},
        {"extended search response",
         KnxNetIpFrame(ServiceType{0x020C}, extendedResponse),
         with({{"knxip.service", "0x020c"}, {"knxip.totallength", "88"}, {"knxip.ipaddr", "192.168.1.10"},
               {"knxip.port", "3671"}, {"knxip.dibtype", "0x01,0x02,0x07"}, {"knxip.maxapdulength", "254"},
               {"knxip.knxaddr", "0x110a,0x1101,0x1102"}}, // the device, then its two slots
              device)},
        {"tunnelling feature get",
         KnxNetIpFrame(ServiceType{0x0422}, feature(0x15, 3, 0x07, {})),
         {{"knxip.service", "0x0422"}, {"knxip.totallength", "12"}, {"knxip.channel", "0x15"},
          {"knxip.seqctr", "3"}, {"knxip.tunnel.feature", "0x07"}}},
        {"tunnelling feature response",
         KnxNetIpFrame(ServiceType{0x0423}, feature(0x15, 4, 0x07, {0x00, 0xFE})),
         {{"knxip.service", "0x0423"}, {"knxip.totallength", "14"}, {"knxip.channel", "0x15"},
          {"knxip.seqctr", "4"}, {"knxip.tunnel.feature", "0x07"}}},
        {"tunnelling feature set",
         KnxNetIpFrame(ServiceType{0x0424}, feature(0x20, 5, 0x08, {0x01})),
         {{"knxip.service", "0x0424"}, {"knxip.totallength", "13"}, {"knxip.channel", "0x20"},
          {"knxip.seqctr", "5"}, {"knxip.tunnel.feature", "0x08"}}},
        {"tunnelling feature info",
         KnxNetIpFrame(ServiceType{0x0425}, feature(0x20, 0, 0x03, {0x01})),
         {{"knxip.service", "0x0425"}, {"knxip.totallength", "13"}, {"knxip.channel", "0x20"},
          {"knxip.seqctr", "0"}, {"knxip.tunnel.feature", "0x03"}}},
    };
}

/// Each frame is valid, and the dissector reads every expected field from it without an expert
/// error or warning.
void expectDissected(const std::vector<Expected>& expected, TsharkPeer::Carrier carrier)
{
    // The whole batch shares one field list, so the names from the entries are merged without
    // duplicates. A frame may then be asked for fields it does not name; only its own are compared
    // below.
    std::vector<Bytes> octets;
    std::vector<std::string> fields;
    for (const auto& e : expected)
    {
        // EXPECT rather than ASSERT: an invalid frame is still sent along, so positions in octets
        // keep matching positions in expected.
        EXPECT_TRUE(e.frame.isValid()) << e.name;
        octets.push_back(e.frame.getVector());
        for (const auto& [field, value] : e.fields)
            if (std::find(fields.begin(), fields.end(), field) == fields.end())
                fields.push_back(field);
    }
    const auto dissections = TsharkPeer::dissect(octets, carrier, fields);
    // Guards the indexing below. ASSERT leaves just this function, which has to return void for
    // it.
    ASSERT_EQ(dissections.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const auto& d = dissections[i];
        // A dissector can print the right fields and still object to something else in the frame,
        // so its complaints count as failures too.
        EXPECT_FALSE(d.malformed) << d.describe();
        EXPECT_TRUE(d.errors.empty()) << d.describe();
        EXPECT_TRUE(d.warnings.empty()) << d.describe();
        for (const auto& [field, value] : expected[i].fields)
            EXPECT_EQ(d[field], value) << field;
    }
}

} // namespace

TEST(KnxNetIpTshark, DissectsLibraryBuiltDiscoveryAndFeatureFrames)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    expectDissected(frames(), TsharkPeer::Carrier::KnxNetIpUdp);
}

// Over TCP the endpoints carry host protocol 2 (IPv4 over TCP); the dissector checks it
// against the transport.
TEST(KnxNetIpTshark, DissectsTcpEndpoints)
{
    TARVO_SKIP_WITHOUT_TSHARK();
    // Only the protocol is set; address and port stay as Hpai starts them, and the two requests
    // differ in the protocol code alone.
    Hpai tcp;
    tcp.setHostProtocolCode(2);
    const KnxNetIpFrame request(ServiceType{0x0203}, tcp);
    Hpai udp = tcp;
    udp.setHostProtocolCode(1);
    const KnxNetIpFrame wrong(ServiceType{0x0203}, udp);
    // Both frames use the same carrier. If the dissector ignored host protocols, a first frame
    // without complaints would prove nothing; the last check rules that out.
    const auto d = TsharkPeer::dissect({request.getVector(), wrong.getVector()}, TsharkPeer::Carrier::KnxNetIpTcp,
                                       {"knxip.service", "knxip.hostprotocol"});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]["knxip.service"], "0x0203");
    EXPECT_EQ(d[0]["knxip.hostprotocol"], "0x02");
    EXPECT_TRUE(d[0].errors.empty() && d[0].warnings.empty() && !d[0].malformed) << d[0].describe();
    // Either an error or a warning will do, so the check does not depend on the severity given to
    // the mismatch.
    EXPECT_FALSE(d[1].errors.empty() && d[1].warnings.empty()) << "a UDP endpoint over TCP went unnoticed";
}

namespace {

/// The value of a field of a wire vector row.
template <class T>
T field(const WireVector& vector, const std::string& key)
{
    // A missing key is reported with ADD_FAILURE, which, unlike ASSERT, may stand in a function
    // that returns a value. The caller goes on with a zero, and the test fails without stopping.
    for (const auto& f : vector.fields)
        if (f.key == key)
            return f.value.convert<T>();
    ADD_FAILURE() << vector.name << " has no field " << key;
    return T();
}

Bytes octets(const WireVector& vector, const std::string& key)
{
    // Takes out the stored octet vector as it is, with no conversion. A missing key yields an
    // empty vector once the failure is recorded.
    for (const auto& f : vector.fields)
        if (f.key == key)
            return f.value.extract<Bytes>();
    ADD_FAILURE() << vector.name << " has no field " << key;
    return {};
}

std::string hex16(std::uint16_t value)
{
    // Four lower-case digits with leading zeros: 1 becomes 0x0001. The comparison with tshark is
    // textual, so the padding counts.
    return fmt::format("0x{:04x}", value);
}

/// The secure frames built through the bodies' setters from the field values of the shared wire
/// vectors, with what the dissector must read from them.
std::vector<Expected> secureFrames()
{
    const auto& table = tarvo::test::knxNetIpWireVectors();
    const WireVector& wrapped = tarvo::test::wireVector(table, "secure wrapper: session 1");
    const WireVector& requested = tarvo::test::wireVector(table, "session request: tcp endpoint");
    const WireVector& responded = tarvo::test::wireVector(table, "session response: session 1");
    const WireVector& authenticated = tarvo::test::wireVector(table, "session authenticate: user 1");
    const WireVector& status = tarvo::test::wireVector(table, "session status: keep-alive");
    const WireVector& notified = tarvo::test::wireVector(table, "timer notify: tag 1234");

    const Bytes enciphered = octets(wrapped, "body.encapsulated_frame");
    // 32 octets surround the enciphered frame: session identifier 2, sequence information 6,
    // serial number 6, message tag 2 and authentication code 16. The variable part has to be known
    // before the body is made, hence it is read from the row first.
    SecureWrapperBody wrapper(32 + enciphered.size(), 32 + enciphered.size());
    wrapper.setSecureSessionIdentifier(field<std::uint16_t>(wrapped, "body.secure_session_identifier"));
    wrapper.setSequenceInformation(field<std::uint64_t>(wrapped, "body.sequence_information"));
    wrapper.setSerialNumber(octets(wrapped, "body.serial_number"));
    wrapper.setMessageTag(field<std::uint16_t>(wrapped, "body.message_tag"));
    // Already enciphered in the row, and no key is used in this function: the octets are to end up
    // in the frame unchanged.
    wrapper.setEncapsulatedFrame(Buffer(enciphered));
    wrapper.setMessageAuthenticationCode(octets(wrapped, "body.message_authentication_code"));

    SessionRequestBody request; // a TCP control endpoint, 0.0.0.0:0
    request.setPublicValue(octets(requested, "body.public_value"));

    // Unlike the other bodies, this one gets its values through the constructor.
    const SessionResponseBody response(field<std::uint16_t>(responded, "body.secure_session_identifier"),
                                       Buffer(octets(responded, "body.public_value")),
                                       octets(responded, "body.message_authentication_code"));

    SessionAuthenticateBody authenticate;
    authenticate.setUserId(field<std::uint8_t>(authenticated, "body.user_id"));
    authenticate.setMessageAuthenticationCode(octets(authenticated, "body.message_authentication_code"));

    SessionStatusBody session;
    session.setStatus(field<std::uint8_t>(status, "body.status"));

    TimerNotifyBody timer;
    timer.setTimerValue(field<std::uint64_t>(notified, "body.timer_value"));
    timer.setSerialNumber(octets(notified, "body.serial_number"));
    timer.setMessageTag(field<std::uint16_t>(notified, "body.message_tag"));
    timer.setMessageAuthenticationCode(octets(notified, "body.message_authentication_code"));

    // Identifiers, tags, user and status are read back through the getters, so tshark is compared
    // with what the body reports; that these are the row's values is settled by the octet
    // comparison in the test.
    return {
        {wrapped.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0950}, wrapper),
         {{"knxip.service", "0x0950"},
          {"knxip.session", hex16(wrapper.getSecureSessionIdentifier())},
          {"knxip.tag", hex16(wrapper.getMessageTag())}}},
        {requested.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0951}, request),
         {{"knxip.service", "0x0951"}, {"knxip.hostprotocol", "0x02"}, {"knxip.ipaddr", "0.0.0.0"}}},
        {responded.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0952}, response),
         {{"knxip.service", "0x0952"}, {"knxip.session", hex16(response.getSessionIdentifier())}}},
        {authenticated.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0953}, authenticate),
         {{"knxip.service", "0x0953"}, {"knxip.user", std::to_string(authenticate.getUserId())}}},
        {status.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0954}, session),
         {{"knxip.service", "0x0954"}, {"knxip.session.status", fmt::format("0x{:02x}", session.getStatus())}}},
        {notified.name.c_str(),
         KnxNetIpFrame(ServiceType{0x0955}, timer),
         {{"knxip.service", "0x0955"}, {"knxip.tag", hex16(timer.getMessageTag())}}},
    };
}

} // namespace

// Secure sessions run over TCP only; the session request's endpoint names TCP, which the
// dissector checks against the transport.
TEST(KnxNetIpTshark, DissectsLibraryBuiltSecureFramesOverTcp)
{
    const std::vector<Expected> expected = secureFrames();
    for (const auto& e : expected)
    {
        // The entry's name is the full name of its row and so leads back to the octets the frame
        // must equal.
        const Bytes& octets = tarvo::test::wireVector(tarvo::test::knxNetIpWireVectors(), e.name).octets;
        EXPECT_EQ(tarvo::test::hexText(e.frame.getVector()), tarvo::test::hexText(octets)) << e.name;
    }
    // Comes after the octet comparison, so that part runs even where tshark is absent.
    TARVO_SKIP_WITHOUT_TSHARK();
    expectDissected(expected, TsharkPeer::Carrier::KnxNetIpTcp);
}
