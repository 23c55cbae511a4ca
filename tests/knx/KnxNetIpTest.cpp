/*
 * Pins the octet layout of KNXnet/IP frames and their building blocks, and the rules that decide
 * whether a received one is valid. Most tests either serialise an object with written() and
 * compare octets, or feed a literal datagram to read() and then check getters and isValid().
 * Parsing and judging are separate steps: a frame of the wrong service type is read without an
 * exception, and isValid() turns it down afterwards. Too few octets or an oversized body do throw,
 * and expectFailure compares the message exactly, so that wording is pinned too.
 */
#include "knx/Buffer.h"
#include "knx/ByteFormatter.h"
#include "knx/ChannelIdValidator.h"
#include "knx/GenericDataAckFrameValidator.h"
#include "knx/KnxNetIp.h"
#include "knx/KnxNetIpFrames.h"

#include "KnxTestSupport.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::knx;
using tarvo::knx::test::expectFailure;
using Bytes = std::vector<std::uint8_t>;
using tarvo::test::concat;
using tarvo::test::written;

namespace {

const Bytes kDefaultHpai{0x08, 0x01, 0, 0, 0, 0, 0, 0};

} // namespace

TEST(KnxNetIpHeader, DefaultsAndAcceptedVersions)
{
    // A fresh header announces a total length of 6, because the length field counts the header's
    // own six octets even when no body follows.
    KnxNetIpHeader header;
    EXPECT_EQ(written(header), (Bytes{0x06, 0x10, 0x00, 0x00, 0x00, 0x06}));
    EXPECT_TRUE(header.isValid());
    header.setProtocolVersion(0x20);
    EXPECT_TRUE(header.isValid());
    header.setProtocolVersion(0x11);
    EXPECT_FALSE(header.isValid());

    header.setProtocolVersion(0x20);
    // The accepted versions are a replaceable list, not a fixed rule: 0x20 passed above with the
    // default list and is refused once the list holds 0x10 alone. An empty list accepts no
    // version, not every version.
    header.setAcceptedProtocolVersions({0x10});
    EXPECT_FALSE(header.isValid());
    header.setProtocolVersion(0x10);
    EXPECT_TRUE(header.isValid());
    header.setAcceptedProtocolVersions({});
    EXPECT_FALSE(header.isValid());

    KnxNetIpHeader shortHeader;
    // Version 0x10 and total length 6 are both fine here, so the header size octet of 0x05 is what
    // makes it invalid. The read itself does not throw.
    shortHeader.read(Bytes{0x05, 0x10, 0x02, 0x01, 0x00, 0x06});
    EXPECT_FALSE(shortHeader.isValid());
}

TEST(KnxNetIpHeader, BodyLength)
{
    KnxNetIpHeader header;
    // The total length is a 16-bit field that includes the six header octets, which leaves 65535 -
    // 6 = 65529 for the body.
    EXPECT_EQ(header.getMaxBodyLength(), 65529);
    header.setBodyLength(65529);
    EXPECT_EQ(header.getTotalLength(), 65535);
    expectFailure<Poco::RangeException>([&] { header.setBodyLength(65530); }, "The body length is to large.");
    // Cut to 16 bits, 0x10006 would become a plausible 6, so the range check has to see the full
    // value before any narrowing.
    expectFailure<Poco::RangeException>([&] { header.setBodySize(0x10006); }, "The body length is to large.");
    // Both refused calls leave the last accepted length in place.
    EXPECT_EQ(header.getTotalLength(), 65535);

    // A total length of 4 is smaller than the header itself. The body length then reads as 0
    // instead of wrapping round from 4 - 6.
    header.read(Bytes{0x06, 0x10, 0x00, 0x00, 0x00, 0x04});
    EXPECT_EQ(header.getBodyLength(), 0);
    // 0x012C is 300, and 300 - 6 = 294.
    header.read(Bytes{0x06, 0x10, 0x00, 0x00, 0x01, 0x2C});
    EXPECT_EQ(header.getBodyLength(), 294);
}

TEST(KnxNetIpStructures, HpaiAndConnectionHeader)
{
    Hpai hpai;
    EXPECT_EQ(written(hpai), kDefaultHpai);
    hpai.setIpAddress("192.168.1.10");
    // The port goes out high octet first: 3671 = 14 * 256 + 87, hence 0x0E, 0x57.
    hpai.setPortNumber(3671);
    EXPECT_EQ(written(hpai), (Bytes{0x08, 0x01, 0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57}));

    Hpai parsed;
    parsed.read(Bytes{0x08, 0x02, 0x0A, 0x00, 0x00, 0x01, 0x0E, 0x57});
    EXPECT_EQ(parsed.getProtocol(), 2);
    EXPECT_EQ(parsed.getIpAddress().toString(), "10.0.0.1");
    EXPECT_EQ(parsed.getPortNumber(), 3671);
    // Seven octets are one short of the fixed eight, so the low half of the port is missing.
    expectFailure([&] { parsed.read(Bytes{0x08, 0x01, 0x0A, 0x00, 0x00, 0x01, 0x0E}); }, "Invalid Buffer");

    ConnectionHeader connectionHeader;
    EXPECT_EQ(written(connectionHeader), (Bytes{0x04, 0x00, 0x00, 0x00}));
}

TEST(KnxNetIpStructures, DeviceInformationDib)
{
    DeviceInformationDIB dib;
    const Bytes fresh = written(dib);
    ASSERT_EQ(fresh.size(), 54u);
    EXPECT_EQ(fresh[0], 0x36);
    EXPECT_EQ(fresh[1], 0x01);

    // The length octet is not trusted: the DIB always takes 54 octets.
    Bytes wire(60, 0);
    // The name field covers octets 24 to 53, so honouring a length of 0x20 (32) would cut it off
    // after eight characters.
    wire[0] = 0x20;
    wire[1] = 0x01;
    wire[4] = 0x11;
    wire[5] = 0x0A;
    wire[24] = 'K';
    wire[25] = 'N';
    wire[26] = 'X';
    // Six of the 60 octets are left for whatever follows, and the understated length does not make
    // the block invalid.
    EXPECT_EQ(dib.read(wire), 54u);
    EXPECT_TRUE(dib.isValid());
    EXPECT_EQ(dib.getIndividualAddress(), 0x110A);
    EXPECT_EQ(dib.getDeviceFriendlyName(), "KNX");
}

TEST(KnxNetIpStructures, FriendlyNameIsLatin1OnTheWire)
{
    DeviceInformationDIB dib;
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the c of "che" is one.
    dib.setDeviceFriendlyName("K\xC3\xBC" "che \xE2\x82\xAC"); // "Küche €": ü is Latin-1, € is not
    const Bytes wire = written(dib);
    // Ten UTF-8 bytes become seven wire octets: two bytes shrink to 0xFC for the umlaut, and three
    // shrink to one question mark for the euro sign. The replacement is lossy, so parsing the wire
    // gives the question mark back.
    EXPECT_EQ(Bytes(wire.begin() + 24, wire.begin() + 31), (Bytes{'K', 0xFC, 'c', 'h', 'e', ' ', '?'}));
    EXPECT_EQ(wire[31], 0);

    DeviceInformationDIB parsed;
    parsed.read(wire);
    EXPECT_EQ(parsed.getDeviceFriendlyName(), "K\xC3\xBC" "che ?");

    // The setter keeps 30 characters but the wire carries only 29, since the last octet of the
    // 30-octet field is kept as a terminating zero. A name of exactly 30 therefore loses its last
    // character on a round trip.
    dib.setDeviceFriendlyName(std::string(40, 'a'));
    EXPECT_EQ(dib.getDeviceFriendlyName(), std::string(30, 'a'));
    const Bytes longName = written(dib);
    EXPECT_EQ(Bytes(longName.begin() + 24, longName.begin() + 53), Bytes(29, 'a'));
    EXPECT_EQ(longName[53], 0);
}

TEST(KnxNetIpStructures, SupportedServiceFamilies)
{
    SupportedServicesDIB dib;
    dib.addSupportedServiceFamily(2, 1);
    dib.addSupportedServiceFamily(ServiceFamily(4, 1));
    EXPECT_FALSE(dib.isValid()); // the length octet is stale until the next write
    // The length is 2 + 2 * 2 = 6: two octets of head and two for each family.
    EXPECT_EQ(written(dib), (Bytes{0x06, 0x02, 0x02, 0x01, 0x04, 0x01}));
    EXPECT_TRUE(dib.isValid());

    SupportedServicesDIB parsed;
    // The trailing 0x99 lies beyond the announced six octets and is left unread.
    EXPECT_EQ(parsed.read(Bytes{0x06, 0x02, 0x02, 0x01, 0x04, 0x01, 0x99}), 6u);
    EXPECT_EQ(parsed.getSupportedServiceFamilies(), (std::vector<ServiceFamily>{{2, 1}, {4, 1}}));
    EXPECT_TRUE(parsed.isValid());

    // None of these lengths has room for the two-octet head plus a whole family. Just the head is
    // consumed, even for length 0, and the families from the previous read are dropped.
    for (std::uint8_t length : {0, 1, 2, 3})
    {
        EXPECT_EQ(parsed.read(Bytes{length, 0x02, 0x02, 0x01}), 2u) << int(length);
        EXPECT_TRUE(parsed.getSupportedServiceFamilies().empty());
    }
    // The length fits the data here, so the type octet 0x03 is what spoils validity.
    parsed.read(Bytes{0x04, 0x03, 0x02, 0x01});
    EXPECT_FALSE(parsed.isValid());

    // A length octet that promises more families than arrived is not read past the end.
    expectFailure([&] { parsed.read(Bytes{0x08, 0x02, 0x02, 0x01}); }, "Invalid Buffer");

    // Defaults bring the object back to a usable state after the failed read above.
    parsed.setDefaults();
    EXPECT_TRUE(parsed.isValid());
    EXPECT_EQ(written(parsed), (Bytes{0x02, 0x02}));
}

TEST(KnxNetIpFrames, SearchAndDescription)
{
    SearchRequestFrame search;
    EXPECT_EQ(written(search), concat({{0x06, 0x10, 0x02, 0x01, 0x00, 0x0E}, kDefaultHpai}));
    EXPECT_TRUE(search.isValid());
    EXPECT_EQ(DescriptionRequestFrame().getHeader().getServiceTypeId(), 0x0203);

    SearchResponseFrame response;
    response.getBody().getHpai().setIpAddress("192.168.1.10");
    response.getBody().getDeviceInfo().setDeviceFriendlyName("bus access");
    response.getBody().getSupportedServices().addSupportedServiceFamily(2, 1);
    response.getBody().getOtherDeviceInformation().setBuffer({0x04, 0xFE, 0x00, 0x01});
    const Bytes wire = written(response);
    // Header, HPAI, device block, a services block of 2 + 2 octets for its one family, and the
    // four raw octets.
    EXPECT_EQ(wire.size(), 6u + 8 + 54 + 4 + 4);
    // The caller never sets a length: the header of the written frame already holds the final
    // size.
    EXPECT_EQ(response.getHeader().getTotalLength(), wire.size());

    SearchResponseFrame parsed;
    parsed.read(wire);
    EXPECT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.getBody().getHpai().getIpAddress().toString(), "192.168.1.10");
    EXPECT_EQ(parsed.getBody().getDeviceInfo().getDeviceFriendlyName(), "bus access");
    EXPECT_EQ(parsed.getBody().getSupportedServices().getSupportedServiceFamilies().size(), 1u);
    // The services block has a variable size, so its length octet is what tells the parser where
    // these remaining octets begin.
    EXPECT_EQ(parsed.getBody().getOtherDeviceInformation().getBuffer(), (Bytes{0x04, 0xFE, 0x00, 0x01}));

    DescriptionResponseFrame description;
    EXPECT_FALSE(description.read(wire) == 0);
    EXPECT_FALSE(description.isValid()); // header names 0x0202
}

TEST(KnxNetIpFrames, ConnectRequestsCarryTheirCri)
{
    TunnelingConnectRequestFrame tunnel;
    // 0x1A is 26 octets: 6 for the header, 8 for each of the two endpoints and 4 for the CRI.
    EXPECT_EQ(written(tunnel), concat({{0x06, 0x10, 0x02, 0x05, 0x00, 0x1A}, kDefaultHpai, kDefaultHpai,
                                       {0x04, 0x04, 0x00, 0x00}}));
    tunnel.getBody().getCri().setKnxLayer(2);
    const Bytes wire = written(tunnel);
    EXPECT_EQ(Bytes(wire.end() - 4, wire.end()), (Bytes{0x04, 0x04, 0x02, 0x00}));
    EXPECT_TRUE(tunnel.isValid());

    ExtendedTunnelingConnectRequestFrame extended;
    extended.getBody().getCri().setKnxLayer(2);
    // The individual address adds two octets to the CRI, so the total grows from 26 to 6 + 16 + 6
    // = 28.
    extended.getBody().getCri().setIndividualAddress(0x110A);
    const Bytes extendedWire = written(extended);
    EXPECT_EQ(extended.getHeader().getTotalLength(), 28);
    EXPECT_EQ(Bytes(extendedWire.end() - 6, extendedWire.end()), (Bytes{0x06, 0x04, 0x02, 0x00, 0x11, 0x0A}));

    ManagementConnectRequestFrame management;
    // The total is already right before the frame has been written: 6 + 16 + 2.
    EXPECT_EQ(management.getHeader().getTotalLength(), 24);
    const Bytes managementWire = written(management);
    EXPECT_EQ(Bytes(managementWire.end() - 2, managementWire.end()), (Bytes{0x02, 0x03}));

    // A received request whose CRI is of another connection type is refused.
    Bytes otherType = wire;
    // Third from the end is the second octet of the four-octet CRI, its connection type. The
    // header stays intact, so the refusal comes from the body alone.
    otherType[otherType.size() - 3] = 0x03;
    TunnelingConnectRequestFrame parsed;
    parsed.read(otherType);
    EXPECT_FALSE(parsed.isValid());
    EXPECT_FALSE(parsed.getBody().getCri().isValid());
}

TEST(KnxNetIpStructures, CriAndCrdValidity)
{
    VexoCRI vexo;
    EXPECT_EQ(written(vexo), (Bytes{0x06, 0xFE, Maker::ManufacturerCode >> 8,
                                    Maker::ManufacturerCode & 0xFF, 0xF0, 0x00}));
    EXPECT_TRUE(vexo.isValid());
    vexo.setManufacturerCode(Maker::ManufacturerCode + 1);
    EXPECT_FALSE(vexo.isValid());
    // Defaults are restored between the cases so that each one judges a single changed field.
    // Octet 4 has to keep its default value while octet 5 may vary.
    vexo.setDefaults();
    vexo.setOctet4(0xF1);
    EXPECT_FALSE(vexo.isValid());
    vexo.setDefaults();
    vexo.setOctet5(0x07);
    EXPECT_TRUE(vexo.isValid());

    TunnelingCRD crd;
    crd.read(Bytes{0x04, 0x04, 0x11, 0x0A});
    EXPECT_TRUE(crd.isValid());
    EXPECT_EQ(crd.getIndividualAddress(), 0x110A);
    crd.read(Bytes{0x04, 0x03, 0x11, 0x0A});
    EXPECT_FALSE(crd.isValid());
    // Type and length are checked independently: the read before this one had the right length and
    // a wrong type, this one the reverse.
    crd.read(Bytes{0x05, 0x04, 0x11, 0x0A});
    EXPECT_FALSE(crd.isValid());

    ManagementCRD management;
    management.read(Bytes{0x02, 0x03});
    EXPECT_TRUE(management.isValid());

    GenericCRI generic;
    generic.setData({0x01, 0x02, 0x03});
    // The length counts its own octet and the type octet as well as the three data octets.
    EXPECT_EQ(generic.getCriLength(), 5);
    EXPECT_TRUE(generic.isValid());
    generic.setConnectionType(0x42);
    EXPECT_TRUE(generic.isValid());
}

TEST(KnxNetIpFrames, ConnectResponses)
{
    // 0x14 is 20 octets: header, channel, status, endpoint and a four-octet CRD.
    const Bytes positive = concat({{0x06, 0x10, 0x02, 0x06, 0x00, 0x14, 0x15, 0x00}, kDefaultHpai,
                                   {0x04, 0x04, 0x11, 0x0A}});
    TunnelingConnectResponseFrame tunnel;
    tunnel.read(positive);
    EXPECT_TRUE(tunnel.isValid());
    EXPECT_EQ(tunnel.getBody().getChannelId(), 0x15);
    EXPECT_EQ(tunnel.getBody().getCrd().getIndividualAddress(), 0x110A);

    GenericPositiveConnectResponseFrame generic;
    generic.read(positive);
    EXPECT_TRUE(generic.isValid());
    // The generic variant keeps the whole CRD raw, with its length and type octets still in front.
    EXPECT_EQ(generic.getBody().getCrd(), (Bytes{0x04, 0x04, 0x11, 0x0A}));

    NegativeConnectResponseFrame negative;
    // A refusal stops after the status octet, with no endpoint and no CRD, so it needs a frame
    // class of its own.
    negative.read(Bytes{0x06, 0x10, 0x02, 0x06, 0x00, 0x08, 0x00, 0x24});
    EXPECT_TRUE(negative.isValid());
    EXPECT_EQ(negative.getBody().getStatusCode(), 0x24);
}

TEST(KnxNetIpFrames, ConnectionStateDisconnectAndData)
{
    EXPECT_EQ(ConnectionStateRequestFrame().getHeader().getTotalLength(), 16);
    DisconnectRequestFrame disconnect;
    disconnect.getBody().setChannelId(7);
    EXPECT_EQ(written(disconnect), concat({{0x06, 0x10, 0x02, 0x09, 0x00, 0x10, 0x07, 0x00}, kDefaultHpai}));

    TunnelingAckFrame ack;
    EXPECT_EQ(written(ack), (Bytes{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(ack.isValid());

    TunnelingRequestFrame request;
    const Bytes cemi{0x11, 0x00, 0xBC, 0xE0, 0x11, 0x01, 0x09, 0x01, 0x01, 0x00, 0x81};
    request.getBody().setTelegram(cemi);
    request.getBody().getConnectionHeader().setChannelId(3);
    request.getBody().getConnectionHeader().setSequenceCounter(9);
    const Bytes wire = written(request);
    // 6 header octets, 4 of connection header and 11 of telegram.
    EXPECT_EQ(request.getHeader().getTotalLength(), 21);
    EXPECT_EQ(wire.size(), 21u);

    TunnelingRequestFrame parsed;
    parsed.read(wire);
    EXPECT_TRUE(parsed.isValid());
    EXPECT_EQ(parsed.getBody().getTelegram(), cemi);
    EXPECT_EQ(parsed.getBody().getConnectionHeader().getSequenceCounter(), 9);

    DeviceConfigurationRequestFrame configuration;
    // The same octets parse under another frame class, whose isValid() then rejects the service
    // type. The generic request accepts it.
    configuration.read(wire);
    EXPECT_FALSE(configuration.isValid());
    GenericDataRequestFrame generic;
    generic.read(wire);
    EXPECT_TRUE(generic.isValid());

    // The same datagram through composites whose children were rearranged: they walk their
    // lists instead of reading their own fields bound to their classes, with the same result.
    TunnelingRequestFrame rearranged;
    ByteFormatter marker;
    rearranged.getBody().getConnectionHeader().insertFormatter(&marker, 4);
    // The marker is declared after the frame and so is destroyed first. Taking it out again keeps
    // the frame from referring to a dead object.
    rearranged.getBody().getConnectionHeader().removeFormatter(&marker);
    rearranged.getHeader().insertFormatter(&marker, 4);
    rearranged.getHeader().removeFormatter(&marker);
    rearranged.insertFormatter(&marker, 2);
    rearranged.removeFormatter(&marker);
    EXPECT_EQ(rearranged.read(wire), 21u);
    EXPECT_TRUE(rearranged.isValid());
    EXPECT_EQ(rearranged.getBody().getTelegram(), cemi);
    EXPECT_EQ(rearranged.getBody().getConnectionHeader().getChannelId(), 3);
    EXPECT_EQ(rearranged.getBody().getConnectionHeader().getSequenceCounter(), 9);
    EXPECT_EQ(written(rearranged), wire);

    // Octets missing at the end of a fixed part are never read past.
    expectFailure([] { TunnelingAckFrame().read(Bytes{0x06, 0x10, 0x04, 0x21, 0x00, 0x0A, 0x04, 0x00}); },
                  "Invalid Buffer");
}

TEST(KnxNetIpFrames, OversizedBodyIsRefused)
{
    TunnelingRequestFrame request;
    request.getBody().setTelegram(Bytes(65526, 0)); // 4 + 65526 = 65530 octets of body
    Bytes wire;
    // The limit is enforced when the frame is written, not when the telegram is set.
    expectFailure<Poco::RangeException>([&] { request.write(wire); }, "The body length is to large.");
    // 4 + 65525 = 65529 fills the body exactly, and the same request can be written after the
    // earlier failure.
    request.getBody().setTelegram(Bytes(65525, 0));
    EXPECT_EQ(request.write(wire), 65535u);
    EXPECT_EQ(request.getHeader().getTotalLength(), 65535);
}

TEST(KnxNetIpFrames, Validators)
{
    const Bytes ack{0x06, 0x10, 0x03, 0x11, 0x00, 0x0A, 0x04, 0x05, 0x08, 0x00};
    // The acknowledgement is for channel 5 with sequence 8, so the channel matches and the
    // expected sequence 7 does not.
    GenericDataAckFrameValidator wrongSequence(5, 7);
    wrongSequence.read(ack);
    EXPECT_FALSE(wrongSequence.isValid());

    Bytes matching = ack;
    matching[8] = 0x07;
    GenericDataAckFrameValidator expected(5, 7);
    expected.read(matching);
    EXPECT_TRUE(expected.isValid());
    matching[3] = 0x21;
    matching[2] = 0x04;
    expected.read(matching);
    EXPECT_TRUE(expected.isValid()) << "any service type is accepted";
    matching[1] = 0x11;
    expected.read(matching);
    EXPECT_FALSE(expected.isValid()) << "but not a bad header";

    const Bytes stateResponse{0x06, 0x10, 0x02, 0x08, 0x00, 0x08, 0x04, 0x00};
    ChannelIdValidator<ConnectionStateResponseFrame> channel3(3);
    channel3.read(stateResponse);
    EXPECT_FALSE(channel3.isValid());
    ChannelIdValidator<ConnectionStateResponseFrame> channel4(4);
    channel4.read(stateResponse);
    EXPECT_TRUE(channel4.isValid());

    // Only the service type changes, from 0x0208 to 0x020A. Channel 4 still matches, which shows
    // that the validator also applies the checks of the frame class it is built on.
    Bytes disconnectAnswer = stateResponse;
    disconnectAnswer[3] = 0x0A;
    channel4.read(disconnectAnswer);
    EXPECT_FALSE(channel4.isValid());
    ChannelIdValidator<DisconnectResponseFrame> disconnect4(4);
    disconnect4.read(disconnectAnswer);
    EXPECT_TRUE(disconnect4.isValid());
}

TEST(KnxNetIp, SystemSetupMulticastAddress)
{
    // Going through std::string compares the text, where two character pointers would be compared
    // by address.
    EXPECT_EQ(std::string(KnxNetIp::SystemSetupMulticastAddress), "224.0.23.12");
}
