/*
 * Tests the accessors of the KNXnet/IP structures one by one: where a setter puts its octets, what
 * it does with input of the wrong length, and what stays unchanged after a refusal. Much of it
 * turns on the structure length octet, which decides how much variable data a getter views and how
 * far a setter may write. List setters update that octet themselves, while setDescriptionData
 * obeys the value already there. Other tests separate views, which write through to foreign
 * octets, from copies that own theirs, and check which keys the static forms write.
 */
#include "frame/FrameException.h"
#include "frame/knxnetip/ConnectionHeader.h"
#include "frame/knxnetip/DIB.h"
#include "frame/knxnetip/DeviceInformationDIB.h"
#include "frame/knxnetip/ExtendedDeviceInformationDIB.h"
#include "frame/knxnetip/Hpai.h"
#include "frame/knxnetip/RequestSRP.h"
#include "frame/knxnetip/SRP.h"
#include "frame/knxnetip/SecureServicesDIB.h"
#include "frame/knxnetip/ServiceFamily.h"
#include "frame/knxnetip/SupportedServicesDIB.h"
#include "frame/knxnetip/TunnellingInformationDIB.h"
#include "frame/knxnetip/TunnellingSlot.h"
#include "support/CollectionKeys.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarvo::frame;
using namespace tarvo::frame::knxnetip;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

ServiceFamily family(std::uint8_t id, std::uint8_t version)
{
    ServiceFamily f;
    f.setId(id);
    f.setVersion(version);
    return f;
}

TunnellingSlot slot(std::uint16_t address, std::uint16_t status)
{
    TunnellingSlot s;
    s.setIndividualAddress(address);
    s.setStatus(status);
    return s;
}

} // namespace

TEST(KnxNetIpStructures, HpaiAddressAndPortAreBigEndian)
{
    // The structure length is never set here: the leading 0x08 in the expected octets comes from
    // the constructor.
    Hpai hpai;
    hpai.setHostProtocolCode(1);
    hpai.setIpAddress(0xC0A80101);
    hpai.setPortNumber(3671);
    EXPECT_EQ(hpai.getVector(), (Bytes{0x08, 0x01, 0xC0, 0xA8, 0x01, 0x01, 0x0E, 0x57}));
    EXPECT_EQ(hpai.getIpAddress(), 0xC0A80101u);
    EXPECT_EQ(hpai.getPortNumber(), 3671);
}

// setDefaults restores constant fields such as the length, and leaves the channel and counter
// alone. It can be called on a filled structure without losing its content.
TEST(KnxNetIpStructures, SetDefaultsRewritesOnlyTheDefaults)
{
    ConnectionHeader header;
    header.setStructureLength(0);
    header.setCommunicationChannelId(5);
    header.setSequenceCounter(9);
    header.setDefaults();
    EXPECT_EQ(header.getVector(), (Bytes{0x04, 0x05, 0x09, 0x00}));

    // The DIB refers to octets rather than copying them, so its writes can be read back from the
    // vector. The fill of 0xAA shows that the 52 octets after length and type code keep their
    // values.
    Bytes octets(54, 0xAA);
    DeviceInformationDIB dib(octets.data(), octets.size(), Buffer::Reference);
    dib.setDefaults();
    EXPECT_EQ(octets[0], 54);
    EXPECT_EQ(octets[1], 1);
    EXPECT_EQ(Bytes(octets.begin() + 2, octets.end()), Bytes(52, 0xAA));

    TunnellingSlot slotOctets = slot(0x1101, 3);
    slotOctets.setDefaults();
    EXPECT_EQ(slotOctets.getVector(), (Bytes{0x11, 0x01, 0x00, 0x03}));
}

TEST(KnxNetIpStructures, DeviceInformationDibSizesAndTypeCode)
{
    Bytes octets(54, 0);
    // A device DIB needs all 54 octets; 53 are refused at construction, before any field can be
    // read.
    EXPECT_THROW(DeviceInformationDIB(octets.data(), 53, Buffer::Copy), BufferTooSmallException);
    octets[0] = 54;
    octets[1] = 2; // another type code is taken as it comes
    const DeviceInformationDIB dib(octets.data(), octets.size(), Buffer::Copy);
    EXPECT_TRUE(dib.isValid());
    EXPECT_EQ(dib.getDescriptionTypeCode(), 2);
}

TEST(KnxNetIpStructures, FriendlyNameIsCutAndPaddedOctetForOctet)
{
    DeviceInformationDIB dib;
    dib.setDeviceFriendlyName(std::string(31, 'x'));
    EXPECT_EQ(dib.getDeviceFriendlyName(), std::string(30, 'x'));
    EXPECT_EQ(dib.getSize(), 54u);

    // The literal is split because c is a hex digit and would otherwise join the escape \xFC. The
    // setter writes all 30 octets, 3 characters and 27 zeros, so nothing of the 30 x characters
    // set before remains.
    dib.setDeviceFriendlyName("K\xFC" "c");
    EXPECT_EQ(dib.getVector(24, 30), (Bytes{'K', 0xFC, 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0,   0,    0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dib.getDeviceFriendlyName(), "K\xFC" "c");

    Bytes octets = dib.getVector();
    for (std::size_t i = 24; i < 54; ++i)
        octets[i] = 'a';
    // The name starts at octet 24, so octet 29 is its index 5: reading stops there and returns the
    // five characters before it, though more follow.
    octets[29] = 0; // the sixth octet
    const DeviceInformationDIB view(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(view.getDeviceFriendlyName(), "aaaaa");
}

TEST(KnxNetIpStructures, SerialNumberAndMacTakeSixOctets)
{
    DeviceInformationDIB dib;
    dib.setSerialNumber({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(dib.getSerialNumber(), (Bytes{1, 2, 3, 4, 5, 6}));
    // Four octets are too few for the six-octet field and the old value survives. An empty vector
    // is no error either, but simply changes nothing.
    EXPECT_THROW(dib.setSerialNumber({9, 9, 9, 9}), BufferTooSmallException);
    EXPECT_EQ(dib.getVector(8, 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_NO_THROW(dib.setSerialNumber({}));
    EXPECT_EQ(dib.getSerialNumber(), (Bytes{1, 2, 3, 4, 5, 6}));

    dib.setMAC({0x02, 0x00, 0x5E, 0x10, 0x20, 0x30});
    EXPECT_EQ(dib.getVector(18, 6), (Bytes{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30}));
    EXPECT_THROW(dib.setMAC({1}), BufferTooSmallException);
    EXPECT_EQ(dib.getMAC(), (Bytes{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30}));
    EXPECT_EQ(dib.getSize(), 54u);
}

// The data area spans the structure length less the two head octets. Setting the length writes
// only that octet; setting the data then grows the DIB to match, so the length has to come first.
// Data shorter than the area is refused.
TEST(KnxNetIpStructures, DescriptionDataFollowsTheStructureLength)
{
    DIB dib;
    dib.setStructureLength(6);
    EXPECT_THROW(dib.getDescriptionData(), OutOfBoundsException); // 6 claimed, 2 held
    dib.setDescriptionData(Buffer(Bytes{1, 2, 3, 4}));
    EXPECT_EQ(dib.getVector(), (Bytes{0x06, 0x00, 1, 2, 3, 4}));
    EXPECT_THROW(dib.setDescriptionData(Buffer(Bytes{5, 6})), BufferTooSmallException);
    EXPECT_EQ(dib.getDescriptionData().getVector(), (Bytes{1, 2, 3, 4}));

    // A shorter length views fewer octets and never shrinks the DIB.
    dib.setStructureLength(3);
    dib.setDescriptionData(Buffer(Bytes{9, 9, 9}));
    // Length 3 leaves an area of 3 - 2 = 1 octet, so only the first 9 is written and the old 2, 3,
    // 4 stay behind it.
    EXPECT_EQ(dib.getVector(), (Bytes{0x03, 0x00, 9, 2, 3, 4}));
    dib.setStructureLength(2);
    EXPECT_EQ(dib.getDescriptionData().getSize(), 0u);
    EXPECT_NO_THROW(dib.setDescriptionData(Buffer()));

    // Both lengths are smaller than the two-octet head, so length less 2 would be negative. Getter
    // and setter throw instead, and the viewed octets stay as they were.
    for (std::uint8_t length : {0, 1})
    {
        SCOPED_TRACE(int(length));
        Bytes octets{length, 0x04, 0x06};
        SRP srp(octets.data(), octets.size(), Buffer::Reference);
        EXPECT_THROW(srp.getTypeData(), OutOfBoundsException);
        EXPECT_THROW(srp.setTypeData(Buffer(Bytes{1, 2, 3})), BufferTooSmallException);
        EXPECT_EQ(octets, (Bytes{length, 0x04, 0x06}));
    }
}

TEST(KnxNetIpStructures, FromPropertyCollectionStopsAtTheFirstMissingKey)
{
    PropertyCollection collection;
    collection.setProperty("id", std::uint8_t{7});
    ServiceFamily f;
    EXPECT_THROW(f.fromPropertyCollection(collection), Poco::Exception);
    // The id was written before the missing version was noticed; the version still holds its
    // default of 1.
    EXPECT_EQ(f.getVector(), (Bytes{0x07, 0x01}));

    // The DIB's structure length comes before its data, so the data grows the DIB.
    PropertyCollection dibKeys;
    dibKeys.setProperty("structure_length", std::uint8_t{5});
    dibKeys.setProperty("description_type_code", std::uint8_t{0xFE});
    dibKeys.setProperty("description_data", Bytes{1, 2, 3});
    EXPECT_EQ(DIB(dibKeys).getVector(), (Bytes{0x05, 0xFE, 1, 2, 3}));
}

TEST(KnxNetIpStructures, StaticFormsWriteOnlyTheFieldKeys)
{
    using tarvo::test::keysOf;
    // The two device DIBs take their device fields only and write none of the DIB keys.
    PropertyCollection c;
    DeviceInformationDIB::toPropertyCollection(c, 2, 0, 0x110A, 7, Bytes(6, 1), 0xE000170C, Bytes(6, 2),
                                               std::string("bus access"));
    // The expected keys are in alphabetical order, not in the order of the arguments.
    EXPECT_EQ(keysOf(c), (std::vector<std::string>{"device_friendly_name", "device_status", "individual_address",
                                                   "mac", "medium", "project_installation_id",
                                                   "routing_multicast_address", "serial_number"}));
    EXPECT_EQ(c.getProperty("medium").extract<std::uint8_t>(), 2);
    EXPECT_EQ(c.getProperty("individual_address").extract<std::uint16_t>(), 0x110A);
    EXPECT_EQ(c.getProperty("device_friendly_name").toString(), "bus access");
    EXPECT_EQ(c.getProperty("routing_multicast_address").extract<std::uint32_t>(), 0xE000170Cu);
    EXPECT_EQ(c.getProperty("serial_number").extract<Bytes>(), Bytes(6, 1));
    EXPECT_EQ(c.getProperty("mac").extract<Bytes>(), Bytes(6, 2));

    PropertyCollection extended;
    ExtendedDeviceInformationDIB::toPropertyCollection(extended, 1, 254, 0x091A);
    EXPECT_EQ(keysOf(extended), (std::vector<std::string>{"device_descriptor_type0", "maximal_local_apdu_length",
                                                          "medium_status"}));
    EXPECT_EQ(extended.getProperty("maximal_local_apdu_length").extract<std::uint16_t>(), 254);
    EXPECT_EQ(extended.getProperty("device_descriptor_type0").extract<std::uint16_t>(), 0x091A);

    // The plain DIB keeps its three keys.
    PropertyCollection dib;
    DIB::toPropertyCollection(dib, 4, 2, Buffer(Bytes{1, 2}));
    EXPECT_EQ(keysOf(dib), (std::vector<std::string>{"description_data", "description_type_code", "structure_length"}));

    PropertyCollection hpai;
    Hpai::toPropertyCollection(hpai, 8, 2, 0x7F000001, 3671);
    EXPECT_EQ(hpai.getProperty("ip_address").extract<std::uint32_t>(), 0x7F000001u);
    EXPECT_EQ(hpai.getProperty("port_number").extract<std::uint16_t>(), 3671);
}

// The setter writes the length octet along with the entries: 2 + 2 * 2 = 6 for two families. The
// list from the getter refers to the DIB's own octets.
TEST(KnxNetIpStructures, SupportedServiceFamiliesAreViewsOfTheDib)
{
    SupportedServicesDIB dib;
    EXPECT_EQ(dib.getVector(), (Bytes{0x02, 0x02}));
    dib.setSupportedServiceFamilies({family(0x02, 1), family(0x04, 2)});
    EXPECT_EQ(dib.getVector(), (Bytes{0x06, 0x02, 0x02, 0x01, 0x04, 0x02}));
    const auto& families = dib.getSupportedServiceFamilies();
    ASSERT_EQ(families.size(), 2u);
    EXPECT_EQ(families[1].getId(), 0x04);
    EXPECT_EQ(families[1].getVersion(), 2);
    // Copying an entry of the list copies the view, not the octets: the version set on entry lands
    // in the DIB at octet 2 + 1 * 2 + 1 = 5. Treat such a copy as a live handle.
    ServiceFamily entry = families[1];
    entry.setVersion(3);
    EXPECT_EQ(dib.get(5), 3);

    // A trailing odd octet is left out.
    Bytes odd{0x07, 0x02, 0x02, 0x01, 0x04, 0x02, 0x05};
    const SupportedServicesDIB oddDib(odd.data(), odd.size(), Buffer::Reference);
    EXPECT_EQ(oddDib.getSupportedServiceFamilies().size(), 2u);

    // Fewer families never shrink the DIB.
    SupportedServicesDIB three;
    three.setSupportedServiceFamilies({family(2, 1), family(3, 1), family(4, 1)});
    three.setSupportedServiceFamilies({family(5, 1)});
    // The length drops to 4 and one entry is replaced; the old second and third entries stay in
    // the buffer, beyond what the getter counts.
    EXPECT_EQ(three.getVector(), (Bytes{0x04, 0x02, 0x05, 0x01, 0x03, 0x01, 0x04, 0x01}));
    EXPECT_EQ(three.getSupportedServiceFamilies().size(), 1u);

    // A structure length below the head makes the data view throw.
    Bytes cut{0x01, 0x02};
    const SupportedServicesDIB cutDib(cut.data(), cut.size(), Buffer::Reference);
    EXPECT_THROW(cutDib.getSupportedServiceFamilies(), OutOfBoundsException);

    EXPECT_EQ(SecureServicesDIB().getVector(), (Bytes{0x02, 0x06}));
    // Built from a size, the DIB has type code 0, not the 0x02 that the default constructor sets.
    EXPECT_EQ(SupportedServicesDIB(2, 8).getVector(), (Bytes{0x02, 0x00}));
}

// Slots start at octet 4, after the APDU length, and take four octets each, so two slots give a
// length of 4 + 2 * 4 = 12. A length below 4 makes the slot getter throw.
TEST(KnxNetIpStructures, TunnellingSlotsAreViewsOfTheDib)
{
    TunnellingInformationDIB dib;
    dib.setMaximalInterfaceAPDULength(254);
    dib.setTunnelingSlots({slot(0x1101, 5), slot(0x1102, 4)});
    EXPECT_EQ(dib.getStructureLength(), 12);
    EXPECT_EQ(dib.getVector(), (Bytes{0x0C, 0x07, 0x00, 0xFE, 0x11, 0x01, 0x00, 0x05, 0x11, 0x02, 0x00, 0x04}));
    const auto& slots = dib.getTunnelingSlots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].getIndividualAddress(), 0x1101);
    EXPECT_EQ(slots[1].getStatus(), 4);

    Bytes cut{0x03, 0x07, 0x00, 0xFE};
    const TunnellingInformationDIB cutDib(cut.data(), cut.size(), Buffer::Reference);
    EXPECT_THROW(cutDib.getTunnelingSlots(), OutOfBoundsException);
    EXPECT_THROW(TunnellingInformationDIB(cut.data(), 3, Buffer::Copy), BufferTooSmallException);

    // A copy owns its octets; its slot list fills from them.
    const TunnellingInformationDIB copy = dib;
    // Changing the original afterwards shows that the copy no longer shares its octets.
    dib.setMaximalInterfaceAPDULength(15);
    EXPECT_EQ(copy.getMaximalInterfaceAPDULength(), 254);
    EXPECT_EQ(copy.getTunnelingSlots().size(), 2u);
}

// The length octet holds at most 255. Families take 2 + 2n octets, so 126 give 254 and 127 would
// give 256; slots take 4 + 4n, so 62 give 252 and 63 would give 256. The check comes before any
// write, so a refused list leaves the old one intact.
TEST(KnxNetIpStructures, ListsLongerThanTheLengthOctetCarriesAreRefused)
{
    SupportedServicesDIB families;
    families.setSupportedServiceFamilies(std::vector<ServiceFamily>(126, family(2, 1)));
    EXPECT_EQ(families.getStructureLength(), 254);
    const Bytes before = families.getVector();
    EXPECT_THROW(families.setSupportedServiceFamilies(std::vector<ServiceFamily>(127, family(3, 1))),
                 Poco::RangeException);
    EXPECT_EQ(families.getVector(), before);

    TunnellingInformationDIB slots;
    slots.setTunnelingSlots(std::vector<TunnellingSlot>(62, slot(1, 1)));
    EXPECT_EQ(slots.getStructureLength(), 252);
    EXPECT_THROW(slots.setTunnelingSlots(std::vector<TunnellingSlot>(63, slot(2, 2))), Poco::RangeException);
    EXPECT_EQ(slots.getTunnelingSlots().size(), 62u);
    // Address 1 belongs to the accepted list; the refused one carried address 2.
    EXPECT_EQ(slots.getTunnelingSlots()[61].getIndividualAddress(), 1);

    // Here the limit is reached exactly: 2 + 253 = 255, and one more octet is refused.
    RequestSRP request(std::vector<std::uint8_t>(253, 7));
    EXPECT_EQ(request.getStructureLength(), 255);
    EXPECT_THROW(request.setRequestDIBs(std::vector<std::uint8_t>(254, 8)), Poco::RangeException);
    EXPECT_EQ(request.getRequestDIBs(), std::vector<std::uint8_t>(253, 7));
}

// The structure length is the head plus one octet for each requested DIB type, so three types give
// 2 + 3 = 5.
TEST(KnxNetIpStructures, RequestSrpAsksForDibs)
{
    EXPECT_EQ(RequestSRP().getVector(), (Bytes{0x02, 0x04}));
    const RequestSRP request({6, 7});
    EXPECT_EQ(request.getVector(), (Bytes{0x04, 0x04, 0x06, 0x07}));
    EXPECT_EQ(request.getRequestDIBs(), (Bytes{6, 7}));
    EXPECT_EQ(RequestSRP({1, 2, 8}).getVector(), (Bytes{0x05, 0x04, 1, 2, 8}));

    Bytes octets{0x03, 0x00, 0x01};
    // Even a const view changes the caller's memory, because the constructor writes type code 0x04
    // over the 0x00 in octet 1. Octets that must stay as received need Buffer::Copy.
    const RequestSRP view(octets.data(), octets.size(), Buffer::Reference);
    EXPECT_EQ(octets, (Bytes{0x03, 0x04, 0x01})); // the type code is written into the viewed octets
    EXPECT_THROW(RequestSRP(octets.data(), 1, Buffer::Copy), BufferTooSmallException);

    PropertyCollection decoded;
    request.toPropertyCollection(decoded);
    // Decoding reports the general SRP name, and the requested types appear as plain type_data,
    // without a key of their own.
    EXPECT_EQ(decoded.getProperty("frame.name").toString(), "SRP");
    EXPECT_EQ(decoded.getProperty("type_data").extract<Bytes>(), (Bytes{6, 7}));
}
