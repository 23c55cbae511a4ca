/*
 * Checks how twelve KNXnet/IP structures lay out their octets, through one table and a set of
 * hand-written edge cases. rows() pairs octets with the keys and values they must decode to, and
 * the conformance test hands each row to checkFrameRow. The tests after it cover defaults written
 * into existing octets, the data tail ruled by the length octet, size and capacity limits,
 * fixed-width fields and building from a PropertyCollection. Several wrap the caller's vector
 * through over(), so that writes by the structure show up in it.
 */
#include "frame/FrameException.h"
#include "frame/ip/CRD.h"
#include "frame/ip/CRI.h"
#include "frame/ip/ConnectionHeader.h"
#include "frame/ip/DIB.h"
#include "frame/ip/DeviceInformationDIB.h"
#include "frame/ip/HPAI.h"
#include "frame/ip/HPAI_IPV4.h"
#include "frame/ip/IPHeader.h"
#include "frame/ip/ServiceFamily.h"
#include "frame/ip/SupportedServicesDIB.h"
#include "frame/ip/TunnelingCRD.h"
#include "frame/ip/TunnelingCRI.h"
#include "support/FrameConformance.h"
#include "support/TelegramBytes.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::ip;
using tarvo::test::Bytes;
using tarvo::test::concat;
using tarvo::test::Keys;
using tarvo::test::row;
using tarvo::test::v16;
using tarvo::test::v32;
using tarvo::test::v8;
using tarvo::test::vbytes;
using tarvo::test::vtext;
using tarvo::utility::PropertyCollection;
using Row = tarvo::test::FrameRow;

namespace {

/// The keys of a structure of length, a type code keyed `code` and a data tail.
Keys coded(const char* code)
{
    return {"structure_length", code, "data"};
}

// The fixed fields take 24 octets, the name starts at octet 24 and zeros fill the rest. "KNX IP
// interface" has 16 characters, so it ends at octet 39 and 14 zeros reach the size of 54. The
// first octet stays 0x36, which is 54, even when size asks for more.
Bytes deviceDib(const std::string& name, std::size_t size = 54)
{
    Bytes octets{0x36, 0x01, 0x02, 0x01, 0x11, 0x0A, 0x00, 0x07, 0x00, 0xFA, 0x12, 0x34,
                 0x56, 0x78, 0xE0, 0x00, 0x17, 0x0C, 0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    octets.insert(octets.end(), name.begin(), name.end());
    octets.resize(size, 0);
    return octets;
}

std::vector<Row> rows()
{
    // The 54-octet and the 60-octet sample both decode to this list. Numbers are big-endian, so
    // the octets 0x11 0x0A read as 0x110A, and the name comes back without its zero padding.
    const std::vector<tarvo::test::DecodedValue> device = {
        {"structure_length", v8(54)},
        {"description_type_code", v8(1)},
        {"medium", v8(2)},
        {"device_status", v8(1)},
        {"individual_address", v16(0x110A)},
        {"project_installation_id", v16(7)},
        {"serial_number", vbytes({0x00, 0xFA, 0x12, 0x34, 0x56, 0x78})},
        {"routing_multicast_address", v32(0xE000170C)},
        {"mac", vbytes({0x02, 0x00, 0x5E, 0x10, 0x20, 0x30})},
        {"device_friendly_name", vtext("KNX IP interface")}};
    Keys deviceKeys;
    for (const auto& value : device)
        deviceKeys.push_back(value.key);
    Keys connection{"structure_length", "communication_channel_id", "sequence_counter", "service_type_specific", "data"};

    // Each row gives a structure's initial octets, their count and its keys, followed by samples
    // to decode. In the generic structures `data` is what the length octet leaves after the fixed
    // part: a DIB length of 4 minus 2 gives two octets, a CRI length of 2 gives an empty value.
    // Where the length can't be met, as with the HPAI length of 10 over four octets, the data
    // reads "---" while the fixed fields still decode.
    return {
        row<IPHeader>({0x06, 0x10, 0x00, 0x00, 0x00, 0x00}, 6, {"header_size", "version", "service_type", "total_length"})
            .decodes({0x06, 0x10, 0x02, 0x05, 0x00, 0x1A},
                     {{"header_size", v8(6)}, {"version", v8(0x10)}, {"service_type", v16(0x0205)},
                      {"total_length", v16(26)}}),
        row<HPAI>({0x02, 0x00}, 2, coded("host_protocol_code"))
            .decodes({0x08, 0x01, 0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57},
                     {{"structure_length", v8(8)}, {"host_protocol_code", v8(1)},
                      {"data", vbytes({0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57})}})
            .decodes({0x0A, 0x02, 0x00, 0x00}, // a length beyond the octets held
                     {{"structure_length", v8(10)}, {"host_protocol_code", v8(2)}, {"data", vtext("---")}}),
        row<HPAI_IPV4>({0x08, 0x01, 0, 0, 0, 0, 0, 0}, 8, {"structure_length", "host_protocol_code", "address", "port"})
            .decodes({0x08, 0x01, 0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57},
                     {{"structure_length", v8(8)}, {"host_protocol_code", v8(1)}, {"address", v32(0xC0A8010A)},
                      {"port", v16(0x0E57)}}),
        row<DIB>({0x02, 0x00}, 2, coded("description_type_code"))
            .decodes({0x04, 0xFE, 0x00, 0xFA},
                     {{"structure_length", v8(4)}, {"description_type_code", v8(0xFE)}, {"data", vbytes({0x00, 0xFA})}}),
        row<DeviceInformationDIB>(concat({{0x36, 0x01}, Bytes(52, 0)}), 54, deviceKeys)
            .decodes(deviceDib("KNX IP interface"), device)
            .decodes(deviceDib("KNX IP interface", 60), device), // the fields come from the first 54 octets
        row<SupportedServicesDIB>({0x02, 0x02}, 2, coded("description_type_code"))
            .decodes({0x06, 0x02, 0x02, 0x01, 0x04, 0x01},
                     {{"structure_length", v8(6)}, {"description_type_code", v8(2)},
                      {"data", vbytes({0x02, 0x01, 0x04, 0x01})}}),
        row<ServiceFamily>({0x00, 0x01}, 2, {"id", "version"}).decodes({0x04, 0x02}, {{"id", v8(4)}, {"version", v8(2)}}),
        row<CRI>({0x02, 0x00}, 2, coded("connection_type_code"))
            .decodes({0x04, 0x04, 0x02, 0x00},
                     {{"structure_length", v8(4)}, {"connection_type_code", v8(4)}, {"data", vbytes({0x02, 0x00})}})
            .decodes({0x02, 0x03}, {{"structure_length", v8(2)}, {"connection_type_code", v8(3)}, {"data", vbytes({})}}),
        row<TunnelingCRI>({0x04, 0x00, 0x00, 0x00}, 4, {"structure_length", "connection_type_code", "knx_layer", "reserved"})
            .decodes({0x04, 0x04, 0x80, 0x00},
                     {{"structure_length", v8(4)}, {"connection_type_code", v8(4)}, {"knx_layer", v8(0x80)},
                      {"reserved", v8(0)}}),
        row<CRD>({0x02, 0x00}, 2, coded("connection_type_code"))
            .decodes({0x04, 0x04, 0x11, 0x01},
                     {{"structure_length", v8(4)}, {"connection_type_code", v8(4)}, {"data", vbytes({0x11, 0x01})}})
            .decodes({0x06, 0x04, 0x11, 0x01},
                     {{"structure_length", v8(6)}, {"connection_type_code", v8(4)}, {"data", vtext("---")}})
            .decodes({0x01, 0x04}, // a length below the fixed part
                     {{"structure_length", v8(1)}, {"connection_type_code", v8(4)}, {"data", vtext("---")}}),
        row<TunnelingCRD>({0x04, 0x04, 0x00, 0x00}, 4, {"structure_length", "connection_type_code", "knx_individual_address"})
            .decodes({0x04, 0x04, 0x11, 0x0A},
                     {{"structure_length", v8(4)}, {"connection_type_code", v8(4)},
                      {"knx_individual_address", v16(0x110A)}}),
        row<ConnectionHeader>({0x04, 0x00, 0x00, 0x00}, 4, connection)
            .decodes({0x04, 0x15, 0x09, 0x00},
                     {{"structure_length", v8(4)}, {"communication_channel_id", v8(0x15)}, {"sequence_counter", v8(9)},
                      {"service_type_specific", v8(0)}, {"data", vbytes({})}})
            .decodes({0x06, 0x15, 0x09, 0x07, 0xAA, 0xBB},
                     {{"structure_length", v8(6)}, {"communication_channel_id", v8(0x15)}, {"sequence_counter", v8(9)},
                      {"service_type_specific", v8(7)}, {"data", vbytes({0xAA, 0xBB})}})
            .decodes({0x03, 0x15, 0x09, 0x00},
                     {{"structure_length", v8(3)}, {"communication_channel_id", v8(0x15)}, {"sequence_counter", v8(9)},
                      {"service_type_specific", v8(0)}, {"data", vtext("---")}}),
    };
}

// Wraps the vector's octets without copying them, so setters write into the caller's vector. It
// takes an lvalue because the structure refers to those octets: the vector must outlive the
// structure and must not be resized while it is in use.
template <class S>
S over(Bytes& octets)
{
    return S(octets.data(), octets.size(), Buffer::Reference);
}

} // namespace

TEST(IpStructureConformance, EveryStructureFollowsItsDescriptor)
{
    const std::vector<Row> all = rows();
    ASSERT_EQ(all.size(), 12u);
    for (const Row& r : all)
        tarvo::test::checkFrameRow(r);
    // The six names are the structures whose keys end in `data`, in row order. Fixed layouts such
    // as HPAI_IPV4 must not appear, and moving a row changes the expected order.
    EXPECT_EQ(tarvo::test::sizedFrames(all),
              (std::vector<std::string>{"HPAI", "DIB", "SupportedServicesDIB", "CRI", "CRD", "ConnectionHeader"}));
}

TEST(IpStructures, SetDefaultsWritesOnlyTheDefaultFields)
{
    // The first two octets have defaults, so 0x0A 0x03 becomes 0x04 0x04; the address 0x1234 has
    // none and survives.
    Bytes crd{0x0A, 0x03, 0x12, 0x34};
    over<TunnelingCRD>(crd).setDefaults();
    EXPECT_EQ(crd, (Bytes{0x04, 0x04, 0x12, 0x34}));
    Bytes header{0x0A, 0x20, 0x02, 0x05, 0x00, 0x1A};
    over<IPHeader>(header).setDefaults();
    EXPECT_EQ(header, (Bytes{0x06, 0x10, 0x02, 0x05, 0x00, 0x1A}));
    Bytes cri{0x08, 0x04, 0x02, 0x00};
    over<TunnelingCRI>(cri).setDefaults(); // the connection type stays: TunnelingCRI has no default for it
    EXPECT_EQ(cri, (Bytes{0x04, 0x04, 0x02, 0x00}));
}

TEST(IpStructures, DataTailFollowsTheStructureLength)
{
    // A length of 6 promises four data octets after the two fixed ones, but only two are held, so
    // getData throws instead of returning a short tail.
    Bytes beyond{0x06, 0x04, 0x11, 0x01};
    EXPECT_THROW(over<CRD>(beyond).getData(), OutOfBoundsException);
    // A length below the fixed part hands out no octets.
    Bytes below{0x01, 0x04};
    EXPECT_THROW(over<CRD>(below).getData(), OutOfBoundsException);
    // Eight octets are plenty of input, so the failure comes from the length of 1 alone. The next
    // check shows that nothing was written before the throw.
    EXPECT_THROW(over<CRD>(below).setData(Buffer(Bytes(8, 0xAA))), BufferTooSmallException);
    EXPECT_EQ(below, (Bytes{0x01, 0x04}));
    Bytes header{0x03, 0x01, 0x02, 0x03, 0x04};
    EXPECT_THROW(over<ConnectionHeader>(header).getData(), OutOfBoundsException);
    EXPECT_THROW(over<ConnectionHeader>(header).setData(Buffer(Bytes(8, 0))), BufferTooSmallException);

    CRD grown;
    // Setting the length changes only the first octet; the structure stays two octets long until
    // setData supplies the tail. Length 6 minus the fixed 2 needs four octets, so three are
    // refused and the size doesn't change.
    grown.setStructureLength(6);
    EXPECT_THROW(grown.setData(Buffer(Bytes{1, 2, 3})), BufferTooSmallException);
    EXPECT_EQ(grown.getVector(), (Bytes{0x06, 0x00}));
    grown.setData(Buffer(Bytes{1, 2, 3, 4, 5})); // octets beyond the structure length are ignored
    EXPECT_EQ(grown.getVector(), (Bytes{0x06, 0x00, 1, 2, 3, 4}));
    EXPECT_EQ(grown.getData().getVector(), (Bytes{1, 2, 3, 4}));
    grown.setStructureLength(2); // the structure never shrinks; a length equal to the fixed part writes nothing
    grown.setData(Buffer(Bytes{9}));
    EXPECT_EQ(grown.getVector(), (Bytes{0x02, 0x00, 1, 2, 3, 4}));

    // A view that grows takes a copy; the caller's octets stay as they were.
    Bytes caller{0x04, 0x01, 0x00, 0x00};
    ConnectionHeader view = over<ConnectionHeader>(caller);
    // The order decides what the caller sees. The length is written while the view still refers to
    // the caller's vector, so its first octet becomes 6. Only setData needs room for six octets,
    // and its 0xAB 0xCD reach the view's own copy alone.
    view.setStructureLength(6);
    view.setData(Buffer(Bytes{0xAB, 0xCD}));
    EXPECT_EQ(view.getVector(), (Bytes{0x06, 0x01, 0x00, 0x00, 0xAB, 0xCD}));
    EXPECT_EQ(caller, (Bytes{0x06, 0x01, 0x00, 0x00}));
}

TEST(IpStructures, SizeAndCapacityConstructor)
{
    EXPECT_THROW(HPAI(4, 2), OutOfBoundsException);
    EXPECT_THROW(CRI(0, 4), OutOfBoundsException);        // no room for the default length
    EXPECT_THROW(SupportedServicesDIB(1, 4), OutOfBoundsException); // nor for its description type
    // One octet has room for the default length of 2, the only default HPAI must write, so
    // construction succeeds. SupportedServicesDIB fails at this size because its type default
    // needs a second octet.
    const HPAI short1(1, 8);
    EXPECT_EQ(short1.getVector(), (Bytes{0x02}));
    EXPECT_THROW(short1.getHostProtocolCode(), OutOfBoundsException);
    PropertyCollection c;
    // Reading the missing field directly throws, but the collection form puts "---" in its place
    // and goes on.
    short1.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("host_protocol_code").toString(), "---");
    EXPECT_EQ(c.getProperty("data").toString(), "---");
    const ConnectionHeader header(6, 10);
    EXPECT_EQ(header.getVector(), (Bytes{0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(header.getCapacity(), 10u);
}

TEST(IpStructures, DeviceInformationFieldsOfFixedWidth)
{
    DeviceInformationDIB dib;
    // The name field spans octets 24 to 53, so 40 characters are cut to 30 and the size stays 54.
    dib.setDeviceFriendlyName(std::string(40, 'x'));
    EXPECT_EQ(dib.getDeviceFriendlyName(), std::string(30, 'x'));
    EXPECT_EQ(dib.getSize(), 54u);
    // A shorter name must clear what the longer one left: "kitchn" fills octets 24 to 29, so the
    // 24 octets from 30 on must be zero.
    dib.setDeviceFriendlyName("kitchn");
    EXPECT_EQ(dib.getDeviceFriendlyName(), "kitchn");
    EXPECT_EQ(dib.getVector(30, 24), Bytes(24, 0));

    // The input length is measured against the field's six octets: no octets leave the field as it
    // is, fewer than six throw and write nothing, and more are cut to the first six.
    dib.setSerialNumber({1, 2, 3, 4, 5, 6});
    dib.setSerialNumber({});
    EXPECT_EQ(dib.getSerialNumber(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(dib.setSerialNumber({9, 9, 9, 9}), BufferTooSmallException);
    EXPECT_EQ(dib.getSerialNumber(), (Bytes{1, 2, 3, 4, 5, 6}));
    dib.setSerialNumber({7, 7, 7, 7, 7, 7, 8, 8});
    EXPECT_EQ(dib.getSerialNumber(), Bytes(6, 7));
    EXPECT_EQ(dib.getVector(14, 4), Bytes(4, 0)); // the octets behind the field stay
    dib.setMAC({0x02, 0x00, 0x5E, 0x10, 0x20, 0x30});
    EXPECT_EQ(dib.getMAC(), (Bytes{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30}));
    EXPECT_THROW(dib.setMAC({1}), BufferTooSmallException);
}

TEST(IpStructures, StaticFormsAndFromPropertyCollection)
{
    PropertyCollection cri;
    CRI::toPropertyCollection(cri, 4, 4, Buffer(Bytes{0x02, 0x00}));
    PropertyCollection crd;
    CRD::toPropertyCollection(crd, 4, 4, Buffer(Bytes{0x02, 0x00}));
    std::vector<std::string> criKeys;
    std::vector<std::string> crdKeys;
    cri.keys(criKeys);
    crd.keys(crdKeys);
    EXPECT_EQ(criKeys, crdKeys);
    EXPECT_EQ(tarvo::test::decodedBytes(cri, "data"), (Bytes{0x02, 0x00}));
    EXPECT_FALSE(cri.hasPropertyKey("frame.name"));

    PropertyCollection header;
    IPHeader::toPropertyCollection(header, 6, 0x10, 0x0420, 0x1234); // values are not cut to the fields
    EXPECT_EQ(header.getProperty("total_length").convert<unsigned>(), 0x1234u);

    PropertyCollection endpoint;
    // The round trip writes port 3671 as 0x0E 0x57, since 14 * 256 + 87 = 3671.
    HPAI_IPV4::toPropertyCollection(endpoint, 8, 1, 0xC0A8010Au, 3671);
    EXPECT_EQ(HPAI_IPV4(endpoint).getVector(), (Bytes{0x08, 0x01, 0xC0, 0xA8, 0x01, 0x0A, 0x0E, 0x57}));
    endpoint.removeProperty("port");
    // EXPECT_THROW would check the type alone; the message matters here, as it must name the
    // missing key.
    try
    {
        HPAI_IPV4 missing(endpoint);
        ADD_FAILURE() << "a collection without \"port\" was taken";
    }
    catch (const Poco::NotFoundException& e)
    {
        EXPECT_EQ(e.message(), "port");
    }

    // The data decides last, through the structure length read before it.
    PropertyCollection grown;
    // Five octets are offered, but a length of 5 leaves room for 5 - 2 = 3, so the 4 and the 5 are
    // ignored.
    HPAI::toPropertyCollection(grown, 5, 2, Buffer(Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(HPAI(grown).getVector(), (Bytes{0x05, 0x02, 1, 2, 3}));
    grown.setProperty("data", std::string("no octets"));
    // The braces matter: HPAI(grown) as a statement would declare a variable called grown instead
    // of constructing from the collection. A string can't be extracted as octets, hence the bad
    // cast.
    EXPECT_THROW(HPAI{grown}, Poco::BadCastException);
}
