/*
 * Checks the KNX frames that carry domain addresses and system network parameters, down to the
 * octets the setters write. The setters are tested for keeping neighbouring bits, cutting long
 * input and refusing short input. Further tests read frames that are too short or were shrunk,
 * build frames from a PropertyCollection, and write through views on octets owned by the caller.
 * The collection constructors take the APCI as it stands, so a foreign one survives.
 */
#include "frame/FrameException.h"
#include "frame/knx/DomainAddressRead.h"
#include "frame/knx/DomainAddressResponsePl.h"
#include "frame/knx/DomainAddressResponseRf.h"
#include "frame/knx/DomainAddressSelectiveType1Read.h"
#include "frame/knx/DomainAddressSerialNumberResponseIp.h"
#include "frame/knx/DomainAddressSerialNumberWriteIp.h"
#include "frame/knx/DomainAddressSerialNumberWritePl.h"
#include "frame/knx/DomainAddressSerialNumberWriteRf.h"
#include "frame/knx/DomainAddressWritePl.h"
#include "frame/knx/SystemNetworkParameterRead.h"
#include "frame/knx/SystemNetworkParameterResponse.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::test::decodedKeys;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

TEST(AddressingFrameTest, MediumFieldsLieWhereTheMediumPutsThem)
{
    DomainAddressWritePl write;
    // 0x48 sets bits above the APCI, which takes the low two bits of octet 0 and all of octet 1.
    // Setting 0x3E1 must keep them: 0x48 with 0x03 gives 0x4B, then 0xE1.
    write.set(0, 0x48);
    write.setAPCI(0x3E1);
    EXPECT_EQ(write.getVector(0, 2), (Bytes{0x4B, 0xE1}));
    write.setDomainAddress(300);
    EXPECT_EQ(write.getVector(2, 2), (Bytes{0x01, 0x2C}));
    EXPECT_EQ(write.getDomainAddress(), 300);

    DomainAddressSerialNumberWritePl serialWrite;
    serialWrite.setDomainAddress(300);
    // The serial number fills octets 2 to 7, so the address moves from octet 2 to octet 8.
    EXPECT_EQ(serialWrite.getVector(8, 2), (Bytes{0x01, 0x2C}));

    DomainAddressSerialNumberWriteRf radio;
    radio.setDomainAddress(Buffer(Bytes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(radio.getVector(8, 6), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(radio.getDomainAddress().getSize(), 6u);

    DomainAddressSerialNumberResponseIp ip;
    ip.setMulticastAddress(0xE000170C); // 224.0.23.12
    EXPECT_EQ(ip.getVector(8, 4), (Bytes{0xE0, 0x00, 0x17, 0x0C}));
    ip.setRoutingSecurityVersion(3);
    EXPECT_EQ(ip.get(12), 3);
    // The key needs 16 octets; one fewer is refused rather than padded.
    EXPECT_THROW(ip.setBackboneKey(Buffer(Bytes(15, 0x11))), BufferTooSmallException);
    ip.setBackboneKey(Buffer(Bytes(16, 0x11)));
    EXPECT_EQ(ip.getVector(13, 16), Bytes(16, 0x11));
    EXPECT_EQ(ip.getBackboneKey().getSize(), 16u);

    ip.setSerialNumber(Buffer(Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(ip.getSerialNumber().getVector(), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(ip.setSerialNumber(Buffer(Bytes{9, 9, 9, 9, 9})), BufferTooSmallException);
    EXPECT_EQ(ip.getSerialNumber().getVector(), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(AddressingFrameTest, ShortOrShrunkFramesReadWhatTheyHold)
{
    // Eleven octets end inside the multicast address at octets 8 to 11. The thirteenth octet of
    // the next frame is accepted and counts towards the size, not the address.
    Bytes eleven(11, 0);
    EXPECT_THROW(DomainAddressSerialNumberWriteIp(eleven.data(), eleven.size(), Buffer::Copy), BufferTooSmallException);
    Bytes thirteen{0x03, 0xEE, 1, 2, 3, 4, 5, 6, 0xE0, 0x00, 0x17, 0x0C, 0x99};
    const DomainAddressSerialNumberWriteIp write(thirteen.data(), thirteen.size(), Buffer::Copy);
    PropertyCollection c;
    write.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("frame.size").extract<std::uint64_t>(), 13u);
    EXPECT_EQ(c.getProperty("multicast_address").extract<std::uint32_t>(), 0xE000170Cu);

    DomainAddressSerialNumberResponseIp response;
    // The backbone key spans octets 13 to 28, so a size of 20 cuts it. Decoding still lists the
    // key and shows --- as its value, whereas the typed getter throws.
    response.setSize(20);
    PropertyCollection shrunk;
    EXPECT_EQ(decodedKeys(response, shrunk),
              (std::vector<std::string>{"frame.data", "frame.size", "frame.protocol", "frame.name", "apci",
                                        "serial_number", "multicast_address", "routing_security_version",
                                        "backbone_key"}));
    EXPECT_EQ(shrunk.getProperty("routing_security_version").extract<std::uint8_t>(), 0);
    EXPECT_EQ(shrunk.getProperty("backbone_key").toString(), "---");
    EXPECT_THROW(response.getBackboneKey(), OutOfBoundsException);
}

TEST(AddressingFrameTest, DefaultsAndCollections)
{
    DomainAddressSelectiveType1Read selective;
    selective.setType(7);
    selective.setreserved(5);
    selective.setDomainAddressStart(Buffer(Bytes{1, 1, 1, 1, 1, 1}));
    selective.setDomainAddressEnd(Buffer(Bytes{2, 2, 2, 2, 2, 2}));
    selective.setAPCI(0);
    // Puts back the APCI, the type 0x01 and the last octet, but leaves both ends of the address
    // range as set.
    selective.setDefaults();
    EXPECT_EQ(selective.getVector(),
              (Bytes{0x03, 0xE3, 0x01, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0x00}));

    // the APCI comes from the collection as it stands
    PropertyCollection other;
    other.setProperty("apci", 0x3E2);
    // The class has 0x3E1 as its own code, yet the 0x3E2 from the collection must win.
    EXPECT_EQ(DomainAddressRead(other).getAPCI(), 0x3E2);

    // the same key is a number for powerline and octets for radio
    other.setProperty("domain_address", 0x1234);
    // The braces matter: with parentheses, C++ would read the statement as declaring a new
    // variable named other.
    EXPECT_THROW(DomainAddressResponseRf{other}, Poco::BadCastException);
    EXPECT_EQ(DomainAddressResponsePl(other).getDomainAddress(), 0x1234);

    PropertyCollection s;
    // The static form has no frame to fit the values into, so neither the long serial number nor
    // the one-octet address is refused.
    DomainAddressSerialNumberWriteRf::toPropertyCollection(s, Buffer(Bytes{1, 2, 3, 4, 5, 6, 7}), Buffer(Bytes{8}));
    EXPECT_EQ(s.getProperty("serial_number").extract<Bytes>(), (Bytes{1, 2, 3, 4, 5, 6, 7})); // not cut

    // a view writes through to the caller's octets
    Bytes caller(10, 0);
    DomainAddressSerialNumberWritePl view(caller.data(), caller.size(), Buffer::Reference);
    view.setSerialNumber(Buffer(Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Bytes(caller.begin() + 2, caller.begin() + 8), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(AddressingFrameTest, SystemNetworkParameterPidAndTail)
{
    SystemNetworkParameterRead read;
    // The PID takes octet 4 and the high half of octet 5. 0xABC gives AB and C, and the low half
    // keeps its 5; 0x1ABC loses bit 12 and ends the same.
    read.set(5, 0x05);
    read.setPID(0xABC);
    EXPECT_EQ(read.getVector(4, 2), (Bytes{0xAB, 0xC5}));
    EXPECT_EQ(read.getPID(), 0xABC);
    read.setPID(0x1ABC);
    EXPECT_EQ(read.getVector(4, 2), (Bytes{0xAB, 0xC5}));
    read.setObjectType(0x000B);
    EXPECT_EQ(read.getVector(2, 2), (Bytes{0x00, 0x0B}));

    read.setTestInfo(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(read.getSize(), 9u);
    // The tail has no length field, so it runs to the end of the frame: shorter info replaces the
    // front, and 2 and 3 remain.
    read.setTestInfo(Buffer(Bytes{9}));
    EXPECT_EQ(read.getTestInfo().getVector(), (Bytes{9, 2, 3}));
    read.setTestInfo(Buffer(Bytes{}));
    EXPECT_EQ(read.getSize(), 9u);

    Bytes fc{0xFC, 0xC8, 0, 0, 0, 0};
    SystemNetworkParameterResponse response(fc.data(), fc.size(), Buffer::Reference);
    response.setAPCI(0x1C9);
    EXPECT_EQ(fc[0], 0xFD);
    EXPECT_EQ(fc[1], 0xC9);
    response.setTestInfoResponse(Buffer(Bytes{0x42}));
    EXPECT_EQ(response.getTestInfoResponse().getVector(), (Bytes{0x42}));

    PropertyCollection wrong;
    // 0x1CA is the write service's code; the read class has 0x1C8 as its own.
    wrong.setProperty("apci", 0x1CA);
    wrong.setProperty("object_type", 11);
    wrong.setProperty("pid", 23);
    wrong.setProperty("test_info", Bytes{});
    EXPECT_EQ(SystemNetworkParameterRead(wrong).getAPCI(), 0x1CA); // nothing corrects it
}
