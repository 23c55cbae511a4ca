/*
 * Checks fields that share octets, are narrower than the value passed in, or form a tail of
 * varying length. Values enter through setters, raw octets or a property collection, and are read
 * back through getters, the octets themselves or a decoded collection. The setters cut a value to
 * its field and leave neighbouring bits alone, whereas the static toPropertyCollection stores it
 * as passed. Within a test, later steps often rely on octets left by earlier ones, so their order
 * matters.
 */
#include "frame/FrameException.h"
#include "frame/knx/DeviceDescriptorRead.h"
#include "frame/knx/DeviceDescriptorResponse.h"
#include "frame/knx/FileStreamInfoReport.h"
#include "frame/knx/FunctionPropertyExtStateRead.h"
#include "frame/knx/FunctionPropertyExtStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse.h"
#include "frame/knx/FunctionPropertyStateResponse_Negative.h"
#include "frame/knx/GroupPropValueResponse.h"
#include "frame/knx/MemoryExtRead.h"
#include "frame/knx/MemoryExtReadResponse.h"
#include "frame/knx/MemoryExtWrite.h"
#include "frame/knx/PropertyDescriptionResponse.h"
#include "frame/knx/PropertyExtDescriptionRead.h"
#include "frame/knx/PropertyExtDescriptionResponse.h"
#include "frame/knx/PropertyExtValueRead.h"
#include "support/CollectionKeys.h"
#include "support/FrameConformance.h"
#include "utility/PropertyCollection.h"

#include <gtest/gtest.h>

using namespace tarvo::frame;
using namespace tarvo::frame::knx;
using tarvo::utility::PropertyCollection;
using Bytes = std::vector<std::uint8_t>;

namespace {

using tarvo::test::decodedOver;

} // namespace

// The instance takes octet 4 and the high nibble of octet 5, the property id the low nibble of
// octet 5 and octet 6. 0x1234 is cut to 0x234 and 0xF567 to 0x567, giving 23 45 67. A setter that
// wrote octet 5 whole would wipe a digit of the other number.
TEST(ManagementFrameFieldTest, InstanceAndPropertyIdShareOctetFive)
{
    PropertyExtValueRead frame;
    frame.setObjectInstance(0x1234);
    frame.setPropertyId(0xF567);
    EXPECT_EQ(frame.getVector(4, 3), (Bytes{0x23, 0x45, 0x67}));
    EXPECT_EQ(frame.getObjectInstance(), 0x234);
    EXPECT_EQ(frame.getPropertyId(), 0x567);
    frame.setObjectInstance(0xABC);
    EXPECT_EQ(frame.getPropertyId(), 0x567);
    frame.setPropertyId(0x001);
    EXPECT_EQ(frame.getObjectInstance(), 0xABC);

    PropertyExtValueRead full;
    full.setInterfaceObjectType(0x0011);
    full.setObjectInstance(0x123);
    full.setPropertyId(0x456);
    full.setNrOfElem(2);
    full.setStartIndex(0x0102);
    EXPECT_EQ(full.getVector(), (Bytes{0x01, 0xCC, 0x00, 0x11, 0x12, 0x34, 0x56, 0x02, 0x01, 0x02}));

    // octet 7 is shared the same way in the description read
    PropertyExtDescriptionRead description;
    description.setPropertyIndex(0x1234);
    description.setDescriptionType(0x1F);
    EXPECT_EQ(description.get(7), 0xF2);
    EXPECT_EQ(description.getPropertyIndex(), 0x234);
    EXPECT_EQ(description.getDescriptionType(), 0xF);
}

TEST(ManagementFrameFieldTest, FlagAndTypeKeepTheirNeighbours)
{
    PropertyDescriptionResponse response;
    response.setWriteEnabled(1);
    response.setType(0x45);
    EXPECT_EQ(response.get(5), 0x85);
    // The flag takes the lowest bit of its argument, not its truth value: 2 clears it, and 0x85
    // falls to 0x05.
    response.setWriteEnabled(2);
    EXPECT_EQ(response.get(5), 0x05);

    // Bits outside the fields are set here and must not leak into the result. 0xC3 has bit 6 set
    // yet reads as flag 1 and type 3, and 0xF1, 0x23 loses its top nibble to give 0x123.
    Bytes octets{0x03, 0xD9, 0, 0, 0, 0xC3, 0xF1, 0x23, 0x31};
    const auto c = decodedOver<PropertyDescriptionResponse>(octets);
    EXPECT_EQ(c.getProperty("write_enabled").extract<std::uint8_t>(), 1);
    EXPECT_EQ(c.getProperty("type").extract<std::uint8_t>(), 3);
    EXPECT_EQ(c.getProperty("max_nr_of_elem").extract<std::uint16_t>(), 0x123);
    EXPECT_EQ(c.getProperty("read_level_access").extract<std::uint8_t>(), 3);
    EXPECT_EQ(c.getProperty("write_level_access").extract<std::uint8_t>(), 1);

    PropertyExtDescriptionResponse ext;
    ext.set(13, 0x40);
    ext.setPDT(0x7F);
    EXPECT_EQ(ext.get(13), 0x7F);
    EXPECT_EQ(ext.getPDT(), 0x3F);
    ext.setReadLevelAccess(3);
    ext.setWriteLevelAccess(0xA);
    EXPECT_EQ(ext.get(16), 0x3A);
}

TEST(ManagementFrameFieldTest, NegativeStateResponseSharesTheApci)
{
    // The APCI cannot tell the two classes apart, so the caller has to pick one by length. The
    // positive form needs a fifth octet for its return code, and its constructor throws on these
    // four.
    Bytes four{0x02, 0xC9, 0x05, 0x34};
    const FunctionPropertyStateResponse_Negative negative(four.data(), four.size(), Buffer::Reference);
    EXPECT_EQ(negative.getAPCI(), FunctionPropertyStateResponse::Descriptor.apci);
    EXPECT_EQ(negative.getObjectIndex(), 5);
    EXPECT_EQ(negative.getPropertyId(), 52);
    PropertyCollection c;
    negative.toPropertyCollection(c);
    EXPECT_FALSE(c.hasPropertyKey("return_code"));
    EXPECT_FALSE(c.hasPropertyKey("data"));
    EXPECT_THROW(FunctionPropertyStateResponse(four.data(), four.size(), Buffer::Copy), BufferTooSmallException);

    Bytes five{0x02, 0xC9, 0x05, 0x34, 0x00};
    FunctionPropertyStateResponse positive(five.data(), five.size(), Buffer::Copy);
    EXPECT_EQ(positive.getReturnCode(), 0);
    EXPECT_EQ(positive.getData().getSize(), 0u);
    positive.setData(Buffer(Bytes{0xA, 0xB}));
    EXPECT_EQ(positive.getVector(), (Bytes{0x02, 0xC9, 0x05, 0x34, 0x00, 0xA, 0xB}));
    // the fifth octet of a negative response shows only in the frame keys
    EXPECT_EQ(decodedOver<FunctionPropertyStateResponse_Negative>(five).getProperty("frame.size").extract<std::uint64_t>(),
              5u);
}

TEST(ManagementFrameFieldTest, ExtendedMemoryAddressHas24Bits)
{
    MemoryExtRead read;
    // The top octet of the argument is dropped and the rest stored high octet first. The 0x01
    // before it is the number a new frame starts with.
    read.setAddress(0x12345678);
    EXPECT_EQ(read.getVector(), (Bytes{0x01, 0xFD, 0x01, 0x34, 0x56, 0x78}));
    EXPECT_EQ(read.getAddress(), 0x345678u);

    const auto c = decodedOver<MemoryExtReadResponse>({0x01, 0xFE, 0x00, 0x00, 0x10, 0x00, 0xAA, 0xBB});
    EXPECT_EQ(c.getProperty("return_code").extract<std::uint8_t>(), 0);
    EXPECT_EQ(c.getProperty("address").extract<std::uint32_t>(), 4096u);
    EXPECT_EQ(c.getProperty("data").extract<Bytes>(), (Bytes{0xAA, 0xBB}));

    MemoryExtWrite write;
    // Grows the frame from 6 to 9 octets but leaves the number at 1, so a caller who wants the two
    // to agree must set both.
    write.setData(Buffer(Bytes{1, 2, 3}));
    EXPECT_EQ(write.getSize(), 9u);
    EXPECT_EQ(write.getNumber(), 1);
}

TEST(ManagementFrameFieldTest, ShortApciKeepsTheSixBitField)
{
    // The APCI has four bits here, two in octet 0 and two at the top of octet 1. Going from 12 to
    // 13 turns 0x05 into 0x45 and keeps descriptor type 5. The frame refers to octets, so each
    // setter shows up there.
    Bytes octets{0x03, 0x05};
    DeviceDescriptorRead read(octets.data(), octets.size(), Buffer::Reference);
    read.setAPCI(13);
    EXPECT_EQ(octets, (Bytes{0x03, 0x45}));
    read.setDescriptorType(0x41);
    EXPECT_EQ(octets, (Bytes{0x03, 0x41}));

    const auto c = decodedOver<DeviceDescriptorResponse>({0x03, 0x40, 0x07, 0xB0});
    EXPECT_EQ(c.getProperty("apci").extract<std::uint16_t>(), 13);
    EXPECT_EQ(c.getProperty("device_descriptor").extract<Bytes>(), (Bytes{0x07, 0xB0}));
    DeviceDescriptorResponse response;
    response.setDeviceDescriptor(Buffer(Bytes(14, 1)));
    EXPECT_EQ(response.getSize(), 16u);
    EXPECT_EQ(response.getDeviceDescriptor().getSize(), 14u);
}

TEST(ManagementFrameFieldTest, FileHandleAndSequenceNumberShareOctetTwo)
{
    FileStreamInfoReport report;
    report.setFileHandle(0xA);
    report.setFileBlockSequenceNumber(0x5);
    EXPECT_EQ(report.get(2), 0xA5);
    report.setFileHandle(0x13);
    EXPECT_EQ(report.get(2), 0x35);
    report.setFileBlock(Buffer(Bytes{1, 2, 3, 4}));
    // A shorter block overwrites just its own length: 9 replaces 1, while 2, 3, 4 remain from the
    // block before.
    report.setFileBlock(Buffer(Bytes{9}));
    EXPECT_EQ(report.getVector(), (Bytes{0x03, 0xF0, 0x35, 9, 2, 3, 4}));
}

TEST(ManagementFrameFieldTest, FrameWithoutItsReturnCodeOctetDecodesDashes)
{
    // Size 7 ends right before the return code in octet 7. This constructor accepts that, and the
    // defaults still fit, so property_id reads 1. Decoding shows dashes for a field it cannot
    // reach, while the getter throws.
    const FunctionPropertyExtStateResponse frame(7, 7);
    PropertyCollection c;
    frame.toPropertyCollection(c);
    EXPECT_EQ(c.getProperty("property_id").extract<std::uint16_t>(), 1);
    EXPECT_EQ(c.getProperty("return_code").toString(), "---");
    EXPECT_EQ(c.getProperty("data").toString(), "---");
    EXPECT_THROW(frame.getReturnCode(), OutOfBoundsException);
}

TEST(ManagementFrameFieldTest, CollectionCarriesItsOwnApci)
{
    PropertyCollection in;
    GroupPropValueResponse::toPropertyCollection(in, 11, 1, 0x35, Buffer(Bytes{1, 2}));
    // The collection's apci ends up in the frame even when it belongs to another class: 0x3EA is
    // the GroupPropValueWrite code, yet frame.name still follows the C++ class.
    in.setProperty("apci", 0x3EA);
    const GroupPropValueResponse frame(in);
    EXPECT_EQ(frame.getVector(), (Bytes{0x03, 0xEA, 0x00, 0x0B, 0x01, 0x35, 0x01, 0x02}));
    PropertyCollection out;
    frame.toPropertyCollection(out);
    EXPECT_EQ(out.getProperty("apci").extract<std::uint16_t>(), 0x3EA);
    EXPECT_EQ(out.getProperty("frame.name").toString(), "GroupPropValueResponse");

    PropertyCollection s;
    // The static form adds neither apci nor frame keys, and an empty buffer still yields a data
    // key.
    FunctionPropertyExtStateRead::toPropertyCollection(s, 1, 0x1234, 2, Buffer());
    EXPECT_EQ(tarvo::test::keysOf(s), (std::vector<std::string>{"data", "interface_object_type", "object_instance", "property_id"}));
    EXPECT_EQ(s.getProperty("object_instance").extract<std::uint16_t>(), 0x1234); // not cut to 12 bits
}
