/*
 * Runs the cEMI local device management against a simulated bus and checks both the octets it
 * sends and how it judges what comes back. A test puts property values into a table model or
 * scripts replies in a remote model, calls the management object taken from the open port, then
 * looks at the result, the table or the list of sent telegrams. Table contents, scripts and sent
 * telegrams last as long as one bench, so later steps of a test build on what earlier ones left
 * behind. Negative, mismatched and absent answers are expected to surface as exceptions.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "support/SimulatedBusPort.h"

#include <gtest/gtest.h>

using namespace tarvo;
using access::LocalDeviceManagementEmiC;
using test::SimulatedBusPort;
using test::SimulatedPropertyTable;
using test::SimulatedRemoteDevices;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Opens the port with both models attached and closes it in the destructor, so an assertion that
// leaves the test early still closes the port.
struct EmiCBench
{
    EmiCBench()
    {
        port.bus.addModel(remote);
        port.bus.addModel(table);
        port.open();
    }
    ~EmiCBench() { port.close(); }

    // The cast is to a reference, so a port that supplies another kind of management ends the test
    // with std::bad_cast instead of a null pointer.
    LocalDeviceManagementEmiC& ldm()
    {
        return dynamic_cast<LocalDeviceManagementEmiC&>(*port.getLocalDeviceManager().getManagementImpl());
    }
    /// The property requests sent since the open, as (code, start index, count).
    std::vector<std::tuple<int, int, int>> requests(std::uint8_t propertyId) const
    {
        // Octet 5 holds the count in its high four bits and the top four bits of the start index
        // in its low ones; octet 6 holds the rest. 0x51 0x0B thus gives count 5 and start 0x10B.
        // The size check keeps b[6] in range. The code is not filtered, so reads and writes of a
        // property both appear, in the order sent.
        std::vector<std::tuple<int, int, int>> out;
        for (const Bytes& b : port.bus.sent())
            if (b.size() >= 7 && b[4] == propertyId)
                out.emplace_back(b[0], ((b[5] & 0x0F) << 8) | b[6], b[5] >> 4);
        return out;
    }

    // Both models are declared ahead of the port, so they exist before it and are released after
    // it.
    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    SimulatedBusPort port;
};

} // namespace

// The object type takes two octets, high one first, followed by instance and property id. Property
// reads and writes then pack count and start index into two octets, while function property
// telegrams go straight on to their data.
TEST(LocalDeviceManagementEmiCTest, RequestTelegramsHaveTheExactBytes)
{
    EXPECT_EQ((Bytes{0xFC, 0x00, 0x00, 0x01, 0x53, 0x10, 0x01}),
              LocalDeviceManagementEmiC::buildPropReadTelegram(0, 1, 83, 1, 1)->getBuffer());
    EXPECT_EQ((Bytes{0xFC, 0x00, 0x0B, 0x01, 0x35, 0x51, 0x0B}),
              LocalDeviceManagementEmiC::buildPropReadTelegram(11, 1, 53, 5, 0x10B)->getBuffer());
    EXPECT_EQ((Bytes{0xF6, 0x00, 0x08, 0x01, 0x34, 0x10, 0x01, 0x06}),
              LocalDeviceManagementEmiC::buildPropWriteReqTelegram(8, 1, 52, 1, 1, {0x06})->getBuffer());
    EXPECT_EQ((Bytes{0xF8, 0x00, 0x0B, 0x02, 0x4C, 0xAA}),
              LocalDeviceManagementEmiC::buildFuncPropCommandReqTelegram(11, 2, 76, {0xAA})->getBuffer());
    EXPECT_EQ((Bytes{0xF9, 0x01, 0x00, 0x01, 0x05}),
              LocalDeviceManagementEmiC::buildFuncPropStateReadReqTelegram(0x100, 1, 5, {})->getBuffer());
    // The count has four bits, so 15 is the largest that fits and 16 must be refused rather than
    // spill over.
    EXPECT_THROW(LocalDeviceManagementEmiC::buildPropReadTelegram(0, 1, 83, 16, 1), Poco::InvalidArgumentException);
}

TEST(LocalDeviceManagementEmiCTest, ReadsValuesAndJudgesTheFirstAnswer)
{
    EmiCBench bench;
    // The address is split over two properties, high octet in 57 and low octet in 58: 0x11 and
    // 0x05 combine to 0x1105.
    bench.table->set(0, 57, 1, {0x11});
    bench.table->set(0, 58, 1, {0x05});
    // The result is a translated set of layers, not the raw value: 0x000F becomes 39, and 0x0010,
    // which has none of those four bits, becomes 0.
    bench.table->set(8, 64, 2, {0x00, 0x0F});
    EXPECT_EQ(0x1105u, bench.ldm().readIndividualAddress());
    EXPECT_EQ(39u, bench.ldm().readSupportedLayers());
    bench.table->set(8, 64, 2, {0x00, 0x10});
    EXPECT_EQ(0u, bench.ldm().readSupportedLayers());

    // Four octets are too few for a serial number, so a positive answer of the wrong length fails
    // the read just as a negative one does.
    bench.table->set(0, 11, 4, {1, 2, 3, 4});
    Bytes serial;
    try
    {
        bench.ldm().readSerialNumber(serial);
        FAIL() << "short serial accepted";
    }
    catch (const access::InvalidTelegramException& e)
    {
        EXPECT_EQ(4118, e.code());
        EXPECT_EQ("Read local device mgmt failed (ot=0, pid=11)", e.message());
    }

    // An answer for another property arriving first ends the read at once.
    bench.remote->script([](const Bytes& b) { return b[0] == 0xFC && b[4] == 11; },
                         {{Bytes{0xFB, 0x00, 0x00, 0x01, 0x53, 0x10, 0x01, 0x07, 0xB0}}});
    // The table now holds a serial number of full length, so the exception below comes from the
    // scripted answer, which names property 0x53 (83) instead of 11.
    bench.table->set(0, 11, 6, {1, 2, 3, 4, 5, 6});
    EXPECT_THROW(bench.ldm().readSerialNumber(serial), access::InvalidTelegramException);

    try
    {
        bench.ldm().readMaskVersion(); // not in the table: negative answer
        FAIL() << "negative answer accepted";
    }
    catch (const access::InvalidTelegramException& e)
    {
        // The words after the prefix are left open; the object type and property id before it are
        // what must be reported.
        EXPECT_NE(std::string::npos, e.message().find("Read local device mgmt failed (ot=0, pid=83): Negative response: "));
    }
}

TEST(LocalDeviceManagementEmiCTest, NoAnswerTimesOutNamingTheService)
{
    SimulatedBusPort port; // no property table: nothing answers
    port.open();
    auto& ldm = dynamic_cast<LocalDeviceManagementEmiC&>(*port.getLocalDeviceManager().getManagementImpl());
    try
    {
        ldm.readMaskVersion();
        FAIL() << "no time-out";
    }
    catch (const access::TelegramTimeoutException& e)
    {
        EXPECT_EQ(4119, e.code());
        // The message names the confirmation that was awaited, not the request that was sent.
        EXPECT_EQ("M_PropRead.Con", e.message());
    }
    port.close();
}

TEST(LocalDeviceManagementEmiCTest, WritesAreCheckedAndFailuresNeverReportSuccess)
{
    EmiCBench bench;
    bench.table->set(0, 57, 1, {0x00});
    bench.table->set(0, 58, 1, {0x00});
    bench.ldm().writeIndividualAddress(0x1105);
    EXPECT_EQ(Bytes{0x11}, bench.table->get(0, 57));
    EXPECT_EQ(Bytes{0x05}, bench.table->get(0, 58));
    // The first telegram for property 57 has to be the write (0xF6); a read ahead of it would mean
    // the check ran against the old value.
    const auto order = bench.requests(57);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(0xF6, std::get<0>(order.front()));

    // A negative write confirmation fails with its error.
    bench.table->set(0, 53, 1, {0x00}, false);
    try
    {
        bench.ldm().writeErrorFlags(0xFF);
        FAIL() << "negative write accepted";
    }
    catch (const access::WriteLocalDeviceMgmtException& e)
    {
        EXPECT_EQ(4104, e.code());
        // Position 0 means the message starts with this text.
        EXPECT_EQ(0u, e.message().find("Negative response: "));
    }

    // A confirmation with zero elements is a failure, not a success.
    bench.table->set(0, 53, 1, {0x00});
    // The override makes the confirmation report no elements although the property exists; -1
    // switches it off again for the steps that follow.
    bench.table->confirmElementsOverride = 0;
    EXPECT_THROW(bench.ldm().writeData(0, 53, std::uint8_t(0x01)), Poco::Exception);
    bench.table->confirmElementsOverride = -1;

    // A confirmation for another property is not taken as the answer.
    bench.remote->script([](const Bytes& b) { return b[0] == 0xF6 && b[4] == 12; },
                         {{Bytes{0xF5, 0x00, 0x00, 0x01, 0x0D, 0x10, 0x01}}});
    // The write goes to property 12, but the scripted confirmation carries 0x0D, which is 13.
    EXPECT_THROW(bench.ldm().writeData(0, 12, Bytes{0x00, 0x83}), access::WriteLocalDeviceMgmtException);
}

TEST(LocalDeviceManagementEmiCTest, ArraysGoInChunksOfTenOctets)
{
    EmiCBench bench;
    Bytes name(30);
    // The three chunks read a-j, k-t and u-z followed by a-d. They all differ, so a chunk stored
    // at the wrong place shows up in the comparison.
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<std::uint8_t>('a' + i % 26);
    bench.table->set(11, 76, 1, name);
    Bytes read;
    bench.ldm().readArrayData(11, 76, 30, 1, read);
    EXPECT_EQ(name, read);
    // Start indexes count elements from 1, not octets from 0. With one octet per element, a chunk
    // takes ten elements and the next one starts at 11.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{0xFC, 1, 10}, {0xFC, 11, 10}, {0xFC, 21, 10}}),
              bench.requests(76));

    std::vector<unsigned short> addresses;
    for (unsigned short i = 0; i < 12; ++i)
        addresses.push_back(static_cast<unsigned short>(0x1100 + i));
    bench.table->set(11, 53, 2, {});
    bench.ldm().writeAdditionalIndividualAddresses(addresses);
    // Reads of property 53 are listed by requests() too, so the writes are picked out by their
    // code.
    std::vector<std::tuple<int, int, int>> writes;
    for (const auto& r : bench.requests(53))
        if (std::get<0>(r) == 0xF6)
            writes.push_back(r);
    // Two-octet elements fit five to a chunk, so 12 addresses go as 5, 5 and 2, starting at 1, 6
    // and 11.
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{0xF6, 1, 5}, {0xF6, 6, 5}, {0xF6, 11, 2}}), writes);
    std::vector<unsigned short> back;
    bench.ldm().readAdditionalIndividualAddresses(back);
    EXPECT_EQ(addresses, back);

    // An element of 11 octets does not fit into a chunk, and one of 0 octets gives no number of
    // elements per chunk.
    for (std::uint8_t size : {std::uint8_t(0), std::uint8_t(11)})
    {
        Bytes out;
        EXPECT_THROW(bench.ldm().readArrayData(11, 76, 3, size, out), Poco::InvalidArgumentException) << int(size);
        EXPECT_THROW(bench.ldm().writeArrayData(11, 76, 3, size, Bytes(30)), Poco::InvalidArgumentException);
    }
    // Three elements of two octets need 6 octets, and 5 are given.
    EXPECT_THROW(bench.ldm().writeArrayData(11, 76, 3, 2, Bytes(5)), Poco::InvalidArgumentException);
}

TEST(LocalDeviceManagementEmiCTest, DeviceNameIsPaddedToThirtyLatin1Octets)
{
    EmiCBench bench;
    bench.table->set(11, 76, 1, Bytes(30, 0));
    // The name is passed as UTF-8, where the last character takes two octets; on the device it is
    // the single octet 0xE4, followed by 20 zeros. Reading drops the zeros and converts back.
    bench.ldm().writeDeviceName("Interface\xC3\xA4"); // 10 characters, the last one Latin-1 0xE4
    Bytes expected{'I', 'n', 't', 'e', 'r', 'f', 'a', 'c', 'e', 0xE4};
    expected.resize(30, 0);
    EXPECT_EQ(expected, bench.table->get(11, 76));
    std::string name;
    bench.ldm().readDeviceName(name);
    EXPECT_EQ("Interface\xC3\xA4", name);

    try
    {
        bench.ldm().writeDeviceName(std::string(35, 'x'));
        FAIL() << "long name accepted";
    }
    catch (const access::WriteLocalDeviceMgmtException& e)
    {
        EXPECT_EQ("Device name was not written", e.message());
    }
    // The exception does not mean the device is unchanged: the first 30 characters have already
    // been stored.
    EXPECT_EQ(Bytes(30, 'x'), bench.table->get(11, 76));
    // This character (U+20AC) has no Latin-1 code. A '?' is stored in its place, and the write is
    // then reported as failed.
    EXPECT_THROW(bench.ldm().writeDeviceName("\xE2\x82\xAC"), access::WriteLocalDeviceMgmtException);
    EXPECT_EQ('?', bench.table->get(11, 76)[0]);
}

TEST(LocalDeviceManagementEmiCTest, LayersProgrammingModeAndUnsupportedSettings)
{
    EmiCBench bench;
    bench.table->set(8, 52, 1, {0x00});
    // The layer is translated on its way out: 2 is stored as 0x01, while the caller gets 2 back.
    EXPECT_EQ(2u, bench.ldm().writeLayer(2));
    EXPECT_EQ(Bytes{0x01}, bench.table->get(8, 52));
    // An unsupported layer must be refused before anything is sent, so the number of sent
    // telegrams may not change.
    const auto before = bench.port.bus.sent().size();
    EXPECT_THROW(bench.ldm().writeLayer(8), access::UnsupportedLayerException);
    EXPECT_EQ(before, bench.port.bus.sent().size());

    // Bit 1 is set beforehand to show that switching programming mode on changes bit 0 alone: 0x02
    // becomes 0x03.
    bench.table->set(0, 54, 1, {0x02});
    bench.ldm().writeProgrammingMode(true);
    EXPECT_EQ(Bytes{0x03}, bench.table->get(0, 54));
    EXPECT_TRUE(bench.ldm().readProgrammingMode());

    try
    {
        bench.ldm().readAddressTableLength();
        FAIL() << "address table length read";
    }
    catch (const access::UnsupportedLocalDeviceMgmtPropertyException& e)
    {
        EXPECT_EQ("Address table length is not supported in cEMI", e.message());
    }
}

TEST(LocalDeviceManagementEmiCTest, RfDomainAddressFallsBackToTheDomainPropertyOnMask20F0)
{
    EmiCBench bench;
    // Property 70 is the one value in the table, so the address can come from nowhere else. The
    // same table with mask 0x07B0 must fail, which ties the fallback to the mask version.
    bench.table->set(0, 70, 6, {1, 2, 3, 4, 5, 6});
    bench.port.setProperty(access::KnxPort::MaskVersion, Poco::UInt32(0x20F0));
    Bytes domain;
    bench.ldm().readRfDomainAddress(domain);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6}), domain);

    bench.port.setProperty(access::KnxPort::MaskVersion, Poco::UInt32(0x07B0));
    EXPECT_THROW(bench.ldm().readRfDomainAddress(domain), access::InvalidTelegramException);
}

TEST(LocalDeviceManagementEmiCTest, FunctionPropertiesReturnCodeAndData)
{
    EmiCBench bench;
    bench.remote->script([](const Bytes& b) { return b[0] == 0xF8; },
                         {{Bytes{0xFA, 0x00, 0x0B, 0x01, 0x4C, 0x00, 0x12, 0x34}}});
    // Starts at a value other than the expected 0, so the check proves that the call stored the
    // return code. In the reply it is the octet after the property id, and the octets behind it
    // are the result.
    std::uint8_t returnCode = 0xFF;
    Bytes result;
    bench.ldm().writeFunction(11, 1, 76, {0x01}, returnCode, result);
    EXPECT_EQ(0, returnCode);
    EXPECT_EQ((Bytes{0x12, 0x34}), result);
    bench.remote->script([](const Bytes& b) { return b[0] == 0xF9; },
                         {{Bytes{0xFA, 0x00, 0x0B, 0x01, 0x4D, 0x00}}});
    // The reply names property 0x4D (77) while 76 was asked for, so it is rejected although its
    // return code is 0.
    EXPECT_THROW(bench.ldm().readFunction(11, 1, 76, {}, returnCode, result), access::InvalidTelegramException);
}
