/*
 * Checks the body classes of KNXnet/IP frames, which are chains of structures that each begin with
 * their own length octet. Because of that, a structure is found by adding up the lengths before
 * it, and a wrong length affects everything behind it. The tests build bodies from structures or
 * put views over raw octets, then compare offsets, validity, look-ups by type and written octets.
 * The fixed helpers supply a device DIB, a families DIB and a control endpoint. Views write into
 * the octets below them, and only owning bodies are made to grow.
 */
#include "frame/FrameException.h"
#include "frame/knxnetip/Frame.h"
#include "support/SampleOctets.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <functional>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::knx::DescriptionTypeCode;
using tarvo::knx::SearchRequestParameterType;
using tarvo::knx::ServiceType;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::EndpointHpai;

namespace {

// Length 6, type 2, then two families of two octets each: 2 + 2 * 2 = 6.
const Bytes Families{0x06, 0x02, 0x02, 0x01, 0x04, 0x01};

// A device DIB with the given length and type, zero except for the individual address 0x110A in
// octets 4 and 5. The length must be at least 6, since octet 5 is written; a length other than 54
// gives a whole structure of the wrong size.
Bytes deviceDib(std::uint8_t length = 54, std::uint8_t type = 1)
{
    Bytes dib(length, 0);
    dib[0] = length;
    dib[1] = type;
    dib[4] = 0x11;
    dib[5] = 0x0A;
    return dib;
}

Hpai endpoint()
{
    Bytes octets = EndpointHpai;
    // Buffer::Copy is needed because the local octets are gone once the function returns.
    return Hpai(octets.data(), octets.size(), Buffer::Copy);
}

// Takes a non-const reference, so a temporary cannot be passed: the returned body is a view and
// the octets must outlive it.
template <class Body>
Body bodyOver(Bytes& octets)
{
    return Body(octets.data(), octets.size(), Buffer::Reference);
}

struct ValidityCase
{
    const char* name;
    Bytes body;
    bool valid;
};

} // namespace

TEST(KnxNetIpBodies, SearchResponseStructuresAreViewsOfTheFrame)
{
    DeviceInformationDIB device;
    device.setIndividualAddress(0x110A);
    device.setDeviceFriendlyName("bus access");
    SupportedServicesDIB families;
    // Without families the DIB is only its length and type octets, which accounts for the 2 in the
    // size below.
    families.setSupportedServiceFamilies({});
    const SearchResponseBody built(endpoint(), device, families);
    EXPECT_EQ(built.getSize(), 8u + 54 + 2);
    EXPECT_EQ(built.deviceHardwareIndex(), 8u);
    // The lengths of the two structures in front add up to it: 8 + 54 = 62.
    EXPECT_EQ(built.supportedServiceFamiliesIndex(), 62u);

    KnxNetIpFrame frame(ServiceType{0x0202}, built);
    // getBody() gives a view, and the typed body made from it still points into the frame, as the
    // write further down shows.
    const SearchResponseBody body(frame.getBody());
    EXPECT_TRUE(body.isValid());
    EXPECT_EQ(body.getControlEndpoint().getPortNumber(), 3671);
    EXPECT_EQ(body.getDeviceHardware().getDeviceFriendlyName(), "bus access");
    body.getDeviceHardware().setIndividualAddress(0x1201);
    // Octet 18 of the frame: 6 of header, 8 of HPAI, then octet 4 of the device DIB, the high
    // octet of 0x1201.
    EXPECT_EQ(frame.get(6 + 8 + 4), 0x12); // the view writes the frame's octets

    // A longer families DIB written over the shorter one grows the body; the frame follows.
    const AbstractProtocolFrame copy(body.getVector());
    SearchResponseBody owned(copy);
    // Growing needs octets of its own, so ownership is checked before the longer DIB is written.
    EXPECT_TRUE(owned.isOwner());
    // Two families make the DIB 2 + 2 * 2 = 6 octets instead of 2, so the body grows by 4.
    owned.setSupportedServiceFamilies(std::vector<ServiceFamily>(2));
    EXPECT_EQ(owned.getSupportedServiceFamilies().getSupportedServiceFamilies().size(), 2u);
    // The frame does not share octets with this body, so it has to be given the new one; setBody()
    // then adapts size and total length.
    frame.setBody(owned);
    EXPECT_TRUE(frame.isValid());
    EXPECT_EQ(frame.getSize(), 6u + 8 + 54 + 6);
}

TEST(KnxNetIpBodies, ResponseValidityCoversEveryStructureItsGettersHandOut)
{
    const Bytes device = deviceDib();
    // The length octet still says 54 while only 40 octets are there.
    const Bytes cutDevice(device.begin(), device.begin() + 40);
    // Each structure has to be long enough for its class and lie inside the body. The device DIB
    // of 20 is complete but too short, and the families DIB of length 8 has only four octets left.
    // Octets behind the last required structure do no harm.
    const std::vector<ValidityCase> search = {
        {"complete", concat({EndpointHpai, deviceDib(), Families}), true},
        {"further octets behind", concat({EndpointHpai, deviceDib(), Families, {0x04, 0xFE, 0, 0}}), true},
        {"empty", {}, false},
        {"HPAI of 7", concat({{0x07, 0x01, 0, 0, 0, 0, 0}, deviceDib(), Families}), false},
        {"device DIB of 20", concat({EndpointHpai, deviceDib(20), Families}), false},
        {"device DIB cut", concat({EndpointHpai, cutDevice}), false},
        {"no families DIB", concat({EndpointHpai, deviceDib()}), false},
        {"families DIB past the end", concat({EndpointHpai, deviceDib(), {0x08, 0x02, 0x02, 0x01}}), false},
        {"families DIB of 0", concat({EndpointHpai, deviceDib(), {0x00, 0x02}}), false},
    };
    for (const auto& c : search)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = c.body;
        const auto body = bodyOver<SearchResponseBody>(octets);
        EXPECT_EQ(body.isValid(), c.valid);
        // A valid body promises that these getters work, so they are called only for the valid
        // rows.
        if (c.valid)
        {
            EXPECT_NO_THROW(body.getControlEndpoint());
            EXPECT_NO_THROW(body.getDeviceHardware());
            EXPECT_NO_THROW(body.getSupportedServiceFamilies());
        }
    }

    // This body has no control endpoint and starts with the device DIB, where 53 is one octet
    // below the minimum.
    const std::vector<ValidityCase> description = {
        {"complete", concat({deviceDib(), Families}), true},
        {"empty", {}, false},
        {"device DIB of 53", concat({deviceDib(53), Families}), false},
        {"families DIB past the end", concat({deviceDib(), {0x04, 0x02, 0x02}}), false},
    };
    for (const auto& c : description)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = c.body;
        EXPECT_EQ(bodyOver<DescriptionResponseBody>(octets).isValid(), c.valid);
    }
}

TEST(KnxNetIpBodies, DescriptionResponseKeepsFurtherDibsAsOctets)
{
    Bytes octets = concat({deviceDib(), Families});
    const auto plain = bodyOver<DescriptionResponseBody>(octets);
    // 54 octets of device DIB and 6 of families DIB come first. Here the body ends at that index,
    // so the rest is empty and asking for it does not throw.
    EXPECT_EQ(plain.otherDeviceInformationIndex(), 60u);
    EXPECT_FALSE(plain.hasOtherDeviceInformation());
    EXPECT_EQ(plain.getOtherDeviceInformation().getSize(), 0u);

    Bytes more = concat({deviceDib(), Families, {0x04, 0xFE, 0x00, 0x01}});
    const auto extended = bodyOver<DescriptionResponseBody>(more);
    EXPECT_TRUE(extended.hasOtherDeviceInformation());
    // The further DIB is returned as raw octets, its length and type included.
    EXPECT_EQ(extended.getOtherDeviceInformation().getVector(), (Bytes{0x04, 0xFE, 0x00, 0x01}));
    EXPECT_EQ(extended.getDeviceHardware().getIndividualAddress(), 0x110A);

    DeviceInformationDIB device;
    SupportedServicesDIB families;
    const DescriptionResponseBody built(device, families);
    // Default structures are enough to build a body: the device DIB as its class creates it and a
    // families DIB with no entries.
    EXPECT_EQ(built.getVector(), concat({DeviceInformationDIB().getVector(), {0x02, 0x02}}));
}

TEST(KnxNetIpBodies, ExtendedSearchRequestAsksForDibs)
{
    ExtendedSearchRequestBody body(endpoint());
    body.setSRPs({RequestSRP({6, 7})});
    // The parameter is length 4, type 4 and the two requested codes 6 and 7.
    EXPECT_EQ(body.getVector(), concat({EndpointHpai, {0x04, 0x04, 0x06, 0x07}}));

    const std::vector<SRP> parameters = body.getSRPs();
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].getTypeCode(), 4);
    const std::optional<RequestSRP> request = body.getRequestDIBs();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->getRequestDIBs(), (Bytes{6, 7}));
    // A type that is not in the body gives an empty optional and no exception.
    EXPECT_FALSE(body.getSRP(SearchRequestParameterType{2}).has_value());

    // The mandatory flag is part of the type octet: a flagged parameter is another type.
    Bytes flagged = concat({EndpointHpai, {0x02, 0x82}, {0x03, 0x84, 0x01}, {0x04, 0x04, 0x08, 0x01}});
    // Three parameters follow the endpoint, of types 0x82, 0x84 and 4. The request look-up must
    // pass over 0x84 and take the last one, which gives 8 and 1.
    const auto view = bodyOver<ExtendedSearchRequestBody>(flagged);
    EXPECT_EQ(view.getSRPs().size(), 3u);
    EXPECT_TRUE(view.getSRP(SearchRequestParameterType{0x82}).has_value());
    ASSERT_TRUE(view.getRequestDIBs().has_value());
    EXPECT_EQ(view.getRequestDIBs()->getRequestDIBs(), (Bytes{8, 1}));
}

// The checked walk of both extended search bodies: every fault throws and nothing is read past the end.
TEST(KnxNetIpBodies, WalksOverBadLengthsThrow)
{
    struct WalkCase
    {
        const char* name;
        Bytes tail;
        bool tooSmall; // BufferTooSmallException, else OutOfBoundsException
    };
    // A length below 2 cannot cover the length and type octets and counts as too small. A length
    // beyond what is left is out of bounds: 9 with three octets left, or 255 with one.
    const std::vector<WalkCase> cases = {
        {"first length 0", {0x00, 0x04, 0x06, 0x07}, true},
        {"length 1", {0x04, 0x04, 0x06, 0x07, 0x01}, true},
        {"length past the end", {0x04, 0x04, 0x06, 0x07, 0x09, 0x07, 0x00}, false},
        {"cut last structure", {0x04, 0x04, 0x06, 0x07, 0x04, 0x07, 0x00}, false},
        {"length 255 on a short body", {0xFF}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bytes octets = concat({EndpointHpai, c.tail});
        const auto request = bodyOver<ExtendedSearchRequestBody>(octets);
        const auto response = bodyOver<ExtendedSearchResponseBody>(octets);
        // The look-ups throw even when the wanted parameter comes before the fault. With "length
        // 1" the request parameter of type 4 is intact at the front, yet getSRP() must fail, so a
        // walk checks the whole chain and does not stop at a match.
        const std::vector<std::function<void()>> walks = {
            [&] { request.getSRPs(); },
            [&] { request.getSRP(SearchRequestParameterType::RequestDibs); },
            [&] { request.getRequestDIBs(); },
            [&] { response.getDIBs(); },
            [&] { response.getDib(DescriptionTypeCode::TunnellingInfo); },
            [&] { response.getTunnellingInfo(); },
        };
        for (const auto& walk : walks)
        {
            if (c.tooSmall)
                EXPECT_THROW(walk(), BufferTooSmallException);
            else
                EXPECT_THROW(walk(), OutOfBoundsException);
        }
    }

    // A control endpoint that claims more than the body holds leaves nothing to walk.
    Bytes endpointOnly = {0x10, 0x01};
    // The length octet says 16 and the body has two octets. The walk would start behind the end
    // and finds nothing, but reading the endpoint itself throws.
    EXPECT_TRUE(bodyOver<ExtendedSearchResponseBody>(endpointOnly).getDIBs().empty());
    EXPECT_THROW(bodyOver<ExtendedSearchResponseBody>(endpointOnly).getControlEndpoint(), OutOfBoundsException);
    Bytes empty;
    // Here not even the endpoint's length octet can be read, so the walk throws instead of giving
    // an empty list.
    EXPECT_THROW(ExtendedSearchResponseBody(empty.data(), 0, Buffer::Reference).getDIBs(), OutOfBoundsException);
    EXPECT_THROW(ExtendedSearchResponseBody(empty.data(), 0, Buffer::Reference).getControlEndpoint(),
                 OutOfBoundsException);
}

TEST(KnxNetIpBodies, ExtendedSearchResponseLooksDibsUpByType)
{
    TunnellingInformationDIB first;
    first.setMaximalInterfaceAPDULength(254);
    TunnellingInformationDIB second;
    second.setMaximalInterfaceAPDULength(55);
    ExtendedSearchResponseBody body(endpoint());
    // Two DIBs of the same type with different values, to see which one a look-up returns.
    body.setDIBs({DeviceInformationDIB(), SupportedServicesDIB(), first, ExtendedDeviceInformationDIB(), second});
    EXPECT_EQ(body.getSize(), 8u + 54 + 2 + 4 + 8 + 4);
    EXPECT_EQ(body.getDIBs().size(), 5u);

    ASSERT_TRUE(body.getTunnellingInfo().has_value());
    // 254 is the value of the first DIB; the second, with 55, is reached only through getDIBs().
    EXPECT_EQ(body.getTunnellingInfo()->getMaximalInterfaceAPDULength(), 254);
    ASSERT_TRUE(body.getDib(DescriptionTypeCode::ExtendedDeviceInfo).has_value());
    EXPECT_EQ(body.getDib(DescriptionTypeCode::ExtendedDeviceInfo)->getStructureLength(), 8);
    EXPECT_TRUE(body.getDeviceHardware().has_value());
    EXPECT_TRUE(body.getSupportedServiceFamilies().has_value());
    EXPECT_TRUE(body.getExtendedDeviceInfo().has_value());
    EXPECT_FALSE(body.getSecureServices().has_value());

    ExtendedSearchResponseBody without(endpoint());
    without.setDIBs({SupportedServicesDIB()});
    EXPECT_FALSE(without.getDib(DescriptionTypeCode::TunnellingInfo).has_value());
    EXPECT_FALSE(without.getTunnellingInfo().has_value());

    // The typed look-up applies the class's minimum: a type-1 DIB of 20 octets is refused.
    Bytes shortDevice = concat({EndpointHpai, deviceDib(20)});
    EXPECT_THROW(bodyOver<ExtendedSearchResponseBody>(shortDevice).getDeviceHardware(), BufferTooSmallException);
    // The look-up by type code applies no such minimum and returns the same DIB.
    EXPECT_TRUE(bodyOver<ExtendedSearchResponseBody>(shortDevice).getDib(DescriptionTypeCode::DeviceInfo).has_value());
}

TEST(KnxNetIpBodies, TunnellingFeatureFieldsSitBehindTheConnectionHeader)
{
    // Four octets of connection header, then the feature identifier and the return code, with no
    // value behind them.
    EXPECT_EQ(TunnelingFeatureBody().getVector(), (Bytes{0x04, 0, 0, 0, 0, 0}));

    // The argument is the size of the whole body: six fixed octets and three for the value.
    TunnelingFeatureBody body(3 + 6);
    body.setFeatureIdentifier(0x07);
    body.setFeatureValue({0xAA, 0xBB, 0xCC});
    EXPECT_EQ(body.getVector(), (Bytes{0x04, 0x00, 0x00, 0x00, 0x07, 0x00, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(body.getFeatureValue(), (Bytes{0xAA, 0xBB, 0xCC}));
    // A shorter value overwrites only the front. The size stays 9 and the old octets BB CC remain,
    // so the room for the value is fixed when the body is built.
    body.setFeatureValue({0x11});
    EXPECT_EQ(body.getSize(), 9u);
    EXPECT_EQ(body.getFeatureValue(), (Bytes{0x11, 0xBB, 0xCC}));
    body.setFeatureValue({});
    EXPECT_EQ(body.getSize(), 9u);

    // Each call returns a new view of the same octets, so both settings end up in the body.
    body.getConnectionHeader().setCommunicationChannelId(0x15);
    body.getConnectionHeader().setSequenceCounter(3);
    body.setReturnCode(0x01);
    EXPECT_EQ(body.getVector(0, 6), (Bytes{0x04, 0x15, 0x03, 0x00, 0x07, 0x01}));
    // The service part runs from the feature identifier to the end of the body.
    EXPECT_EQ(body.getFeatureServiceBuffer().getVector(), (Bytes{0x07, 0x01, 0x11, 0xBB, 0xCC}));

    EXPECT_TRUE(TunnelingFeatureBody().getFeatureValue().empty());

    // Every field moves with the header's structure length.
    Bytes longHeader{0x05, 0x01, 0x02, 0x00, 0xEE, 0x08, 0x00, 0x01};
    const auto view = bodyOver<TunnelingFeatureBody>(longHeader);
    // The header says it is 5 octets long, so 0xEE still belongs to it and the identifier is the
    // octet 0x08 behind it.
    EXPECT_EQ(view.featureServiceIndex(), 5u);
    EXPECT_EQ(view.getFeatureIdentifier(), 0x08);
    EXPECT_EQ(view.getReturnCode(), 0x00);
    EXPECT_EQ(view.getFeatureValue(), (Bytes{0x01}));

    Bytes cut{0x04, 0x01, 0x02};
    // The header claims four octets and three are present. The fields behind it cannot be placed
    // either, so their getters throw too.
    const auto cutBody = bodyOver<TunnelingFeatureBody>(cut);
    EXPECT_THROW(cutBody.getConnectionHeader(), OutOfBoundsException);
    EXPECT_THROW(cutBody.getFeatureIdentifier(), OutOfBoundsException);
    EXPECT_THROW(cutBody.getFeatureValue(), OutOfBoundsException);

    ConnectionHeader header;
    header.setCommunicationChannelId(9);
    EXPECT_EQ(TunnelingFeatureBody(header).getVector(), (Bytes{0x04, 0x09, 0, 0, 0, 0}));
}
