/*
 * Checks packets as containers of bytes and of metadata: buffer copies, the factory, decoding, and
 * serialisation on demand. Metadata can be read through getters or through a property collection,
 * and both must agree whether values were set before or after the collection was first requested.
 * A process-wide switch decides whether metadata is written at all, so tests that flip it use a
 * fixture that turns it back on. Two tests read one packet from several threads: one lets the
 * readers race for the first filling of the collection, the other serialises beforehand so that
 * reading causes no further write.
 */
#include "connector/Packet.h"
#include "connector/PacketFactory.h"
#include "connector/TagPacket.h"
#include "support/CollectionKeys.h"

#include <gtest/gtest.h>
#include <Poco/Exception.h>
#include <Poco/Timestamp.h>

#include <array>
#include <thread>

using namespace tarvo::connector;
using Bytes = std::vector<uint8_t>;

namespace {

/// Restores the process-wide properties switch after a test.
class PacketProperties : public ::testing::Test
{
protected:
    // Runs even when a test body ends early on a failed assertion, so later tests do not inherit a
    // switched-off state.
    void TearDown() override { Packet::enableProperties(true); }
};

/// A packet that keeps its content as a counter and serialises it only when asked.
class CounterPacket : public Packet
{
public:
    explicit CounterPacket(uint8_t length) : length_(length) {}
    // Counts serialisations. It is mutable because the write hook is const.
    mutable int writes = 0;

protected:
    // Answers from the stored length, so asking for the size causes no serialisation.
    unsigned long sizeImpl() const override { return length_; }
    // Writes 0xA0, 0xA1 and so on, stopping at the capacity, but returns the full length: with
    // length 3 and capacity 2 it writes two bytes and returns 3.
    unsigned long writeToBufferImpl(uint8_t* buffer, unsigned long capacity) const override
    {
        ++writes;
        for (unsigned long i = 0; i < capacity && i < length_; ++i)
            buffer[i] = static_cast<uint8_t>(0xA0 + i);
        return length_;
    }

private:
    uint8_t length_;
};

} // namespace

// A new packet has all three keys, with empty texts for protocol and description and the time of
// its creation as timestamp.
TEST_F(PacketProperties, NewPacketCarriesTheDefaultKeys)
{
    const Poco::Timestamp before;
    Packet packet(3);
    EXPECT_EQ(packet.getBuffer(), Bytes(3, 0));
    EXPECT_EQ(tarvo::test::keysOf(packet.getPropertyCollection()),
              (std::vector<std::string>{"frame.connector_description", "frame.protocol", "frame.timestamp"}));
    EXPECT_EQ(packet.getProtocol(), "");
    EXPECT_EQ(packet.getConnectorDescription(), "");
    EXPECT_GE(packet.getTimestamp(), before);
    packet.setProtocol("knx");
    packet.setConnectorDescription("port");
    EXPECT_EQ(packet.getProtocol(), "knx");
    EXPECT_EQ(packet.getConnectorDescription(), "port");

    // Stores a number under a text key. The getter does not convert it to "5" but throws.
    packet.getPropertyCollection().setProperty(Packet::Protocol, 5);
    EXPECT_THROW(packet.getProtocol(), Poco::BadCastException);
}

// While the switch is off the setters do nothing, and a getter throws instead of returning an
// empty text. Switching on again does not add the default keys to a packet made earlier; only new
// packets get them.
TEST_F(PacketProperties, SwitchedOffPacketsStayEmpty)
{
    Packet::enableProperties(false);
    EXPECT_FALSE(Packet::arePropertiesEnabled());
    Packet packet(2);
    packet.setProtocol("knx");
    packet.setTimestamp();
    packet.setConnectorDescription("x");
    EXPECT_TRUE(packet.getPropertyCollection().isEmpty());
    EXPECT_THROW(packet.getProtocol(), Poco::NotFoundException);

    Packet::enableProperties(true);
    EXPECT_TRUE(packet.getPropertyCollection().isEmpty()); // made while off
    EXPECT_TRUE(Packet().getPropertyCollection().hasPropertyKey(Packet::Timestamp));
}

TEST_F(PacketProperties, MetadataKeptInThePacketReadsAsTheCollectionShowsIt)
{
    // Set before and after the collection is first asked for: the getters, the collection and
    // its modified signal agree either way.
    Packet packet(1);
    // The key exists in a new packet, but an empty text counts as lacking.
    EXPECT_TRUE(packet.lacksConnectorDescription());
    packet.setProtocol("knx");
    packet.setConnectorDescription("port");
    EXPECT_FALSE(packet.lacksConnectorDescription());
    const Poco::Timestamp stamped = packet.getTimestamp();
    EXPECT_EQ(packet.getProtocol(), "knx");

    // The first request for the collection: it must show the values set before, including the
    // original timestamp and not a new one.
    auto& collection = packet.getPropertyCollection();
    EXPECT_EQ(collection.getProperty(Packet::Protocol).extract<std::string>(), "knx");
    EXPECT_EQ(collection.getProperty(Packet::ConnectorDescription).extract<std::string>(), "port");
    EXPECT_EQ(collection.getProperty(Packet::Timestamp).extract<Poco::Timestamp>(), stamped);
    EXPECT_EQ(packet.getTimestamp(), stamped);

    // Connected after the first three setters, so it sees just the changes below. The exact
    // comparison requires one signal per setter, in the order of the calls.
    std::vector<std::string> changed;
    boost::signals2::scoped_connection slot = collection.getModifiedSignal().connect(
        [&changed](const std::string& key, const Poco::Dynamic::Var&) { changed.push_back(key); });
    packet.setProtocol("ip");
    packet.setConnectorDescription("");
    packet.setTimestamp();
    EXPECT_EQ(changed, (std::vector<std::string>{Packet::Protocol, Packet::ConnectorDescription, Packet::Timestamp}));
    EXPECT_EQ(packet.getProtocol(), "ip");
    EXPECT_TRUE(packet.lacksConnectorDescription());
    EXPECT_GE(packet.getTimestamp(), stamped);

    collection.setProperty(Packet::ConnectorDescription, 7);
    EXPECT_FALSE(packet.lacksConnectorDescription()) << "a value that is not text reads as \"7\"";
    // A removed key and an empty text both count as lacking, but the getter tells them apart: it
    // throws for the removed key.
    collection.removeProperty(Packet::ConnectorDescription);
    EXPECT_TRUE(packet.lacksConnectorDescription());
    EXPECT_THROW(packet.getConnectorDescription(), Poco::NotFoundException);
}

// Setters go by the switch at the time of the call, not by its state when the packet was made. So
// setProtocol works after switching on, while description and timestamp stay missing, also from
// decode.
TEST_F(PacketProperties, KeptMetadataOfASwitchedOffPacketIsMissingAlike)
{
    Packet::enableProperties(false);
    Packet packet(1);
    EXPECT_TRUE(packet.lacksConnectorDescription());
    EXPECT_THROW(packet.getTimestamp(), Poco::NotFoundException);
    EXPECT_THROW(packet.getConnectorDescription(), Poco::NotFoundException);
    Packet::enableProperties(true);
    packet.setProtocol("knx"); // switched on again: written, and shown by the collection
    EXPECT_EQ(packet.getProtocol(), "knx");
    EXPECT_EQ(tarvo::test::keysOf(packet.getPropertyCollection()), (std::vector<std::string>{"frame.protocol"}));
    EXPECT_EQ(tarvo::test::keysOf(packet.decode()), (std::vector<std::string>{"frame.data", "frame.protocol", "frame.size"}));
}

TEST(Packet, KeptMetadataIsReadSafelyFromSeveralThreads)
{
    // Readers race to fill the collection for the first time; every one sees the same keys.
    for (int round = 0; round < 20; ++round)
    {
        // A fresh packet in each round, because the first filling of the collection, which the
        // readers race for, happens once per packet.
        Packet packet(2);
        packet.setProtocol("knx");
        std::array<std::vector<std::string>, 4> seen;
        std::array<std::thread, 4> readers;
        // Each reader writes to its own element of seen, so the readers share nothing but the
        // packet.
        for (std::size_t i = 0; i < readers.size(); ++i)
            readers[i] = std::thread([&packet, &seen, i] { seen[i] = tarvo::test::keysOf(packet.getPropertyCollection()); });
        for (auto& reader : readers)
            reader.join();
        for (const auto& keys : seen)
            EXPECT_EQ(keys, (std::vector<std::string>{"frame.connector_description", "frame.protocol", "frame.timestamp"}));
        EXPECT_EQ(packet.getProtocol(), "knx");
    }
}

// A null buffer or a capacity of 0 returns 0 and writes nothing. Otherwise the whole capacity is
// written: 3 bytes into 8 leave five zeros behind them.
TEST(Packet, WriteToBuffer)
{
    Packet packet(Bytes{1, 2, 3});
    std::array<uint8_t, 8> buffer;
    // A fill value other than zero makes the zeros written by the packet visible.
    buffer.fill(0xFF);
    EXPECT_EQ(packet.writeToBuffer(nullptr, 10), 0u);
    EXPECT_EQ(packet.writeToBuffer(buffer.data(), 0), 0u);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(packet.writeToBuffer(buffer.data(), 8), 3u);
    EXPECT_EQ(buffer, (std::array<uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));

    buffer.fill(0xFF);
    // Caught by hand rather than with EXPECT_THROW, so that message and code can be checked too.
    try
    {
        packet.writeToBuffer(buffer.data(), 2);
        FAIL() << "no exception";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "Invalid Buffer");
        EXPECT_EQ(e.code(), 0);
    }
    // A buffer that is too small receives no part of the packet: its 2 bytes are zeroed before the
    // exception leaves.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
}

// Reading from null or with length 0 returns 0 and keeps the old content, here 10 bytes. A real
// read replaces it whole, so the size drops to 4.
TEST(Packet, ReadFromBufferAndFactory)
{
    const std::array<uint8_t, 4> data{9, 8, 7, 6};
    Packet packet(10);
    EXPECT_EQ(packet.readFromBuffer(data.data(), 0), 0u);
    EXPECT_EQ(packet.readFromBuffer(nullptr, 4), 0u);
    EXPECT_EQ(packet.size(), 10u);
    EXPECT_EQ(packet.readFromBuffer(data.data(), 4), 4u);
    EXPECT_EQ(packet.getBuffer(), (Bytes{9, 8, 7, 6}));

    PacketFactory factory;
    // The factory treats null differently from readFromBuffer: it still makes a packet of the
    // requested length, filled with zeros.
    EXPECT_EQ(factory.create(nullptr, 4)->getBuffer(), Bytes(4, 0));
    EXPECT_EQ(factory.create(data.data(), 0)->size(), 0u);
    EXPECT_EQ(factory.create(data.data(), 2)->getBuffer(), (Bytes{9, 8}));
}

// The result holds the packet's three metadata keys plus the data and the size.
TEST(Packet, DecodeCopiesMetadataAndAddsTheBytes)
{
    Packet packet(Bytes{0x11, 0x22});
    const auto decoded = packet.decode();
    EXPECT_EQ(tarvo::test::keysOf(decoded), (std::vector<std::string>{"frame.connector_description", "frame.data", "frame.protocol",
                                                          "frame.size", "frame.timestamp"}));
    EXPECT_EQ(decoded.getProperty("frame.data").extract<Bytes>(), (Bytes{0x11, 0x22}));
    // extract needs the exact stored type, so this also fixes the size as a 64-bit value.
    EXPECT_EQ(decoded.getProperty("frame.size").extract<uint64_t>(), 2u);
}

TEST(Packet, TagPacketDecode)
{
    TagPacket tag("start", 3);
    const auto decoded = tag.decode();
    EXPECT_EQ(decoded.getProperty("frame.protocol").extract<std::string>(), "tag");
    EXPECT_EQ(decoded.getProperty("frame.name").extract<std::string>(), "Comment");
    EXPECT_EQ(decoded.getProperty("qcl.telegram").extract<std::string>(), "start");
    EXPECT_EQ(decoded.getProperty("level").extract<int>(), 3);
    EXPECT_EQ(decoded.getProperty("frame.size").extract<uint64_t>(), 0u);
    EXPECT_TRUE(decoded.getProperty("frame.data").extract<Bytes>().empty());
    // The protocol "tag" appears in the decoded copy alone; the packet's own metadata stays empty.
    EXPECT_EQ(tag.getProtocol(), "");
}

// The stored bytes are refreshed when their length differs from size(), and the counter shows each
// time that happens.
TEST(Packet, LazySerialisationHooks)
{
    CounterPacket packet(3);
    EXPECT_EQ(packet.size(), 3u);
    EXPECT_EQ(packet.writes, 0);
    EXPECT_EQ(packet.getBuffer(), (Bytes{0xA0, 0xA1, 0xA2}));
    EXPECT_EQ(packet.writes, 1);
    // The vector now matches size(): no further serialisation.
    packet.getBuffer();
    packet.serialize();
    EXPECT_EQ(packet.writes, 1);

    // setBuffer with another length: the next read serialises again, to exactly size() bytes.
    packet.setBuffer(Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(packet.getBuffer(), (Bytes{0xA0, 0xA1, 0xA2}));
    EXPECT_EQ(packet.writes, 2);

    // A size of 0 leaves the vector as it is.
    CounterPacket empty(0);
    // Keeps the byte 7 although the lengths 1 and 0 differ, and the write hook is not called.
    empty.setBuffer(Bytes{7});
    EXPECT_EQ(empty.getBuffer(), Bytes{7});
    EXPECT_EQ(empty.writes, 0);
}

// After the early serialize the stored length matches, so the 4 readers with 100 reads each find
// 16 bytes every time, which gives 400. A count of 1 shows that no reader wrote, which matters
// because the counter is a plain int.
TEST(Packet, SerialisedPacketIsReadSafelyFromSeveralThreads)
{
    auto packet = std::make_shared<CounterPacket>(16);
    packet->serialize(); // what a connector does before it routes the packet
    std::vector<std::thread> readers;
    std::atomic<int> good{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            for (int n = 0; n < 100; ++n)
                good += packet->getBuffer().size() == 16 ? 1 : 0;
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(good, 400);
    EXPECT_EQ(packet->writes, 1);
}

// The text must arrive unchanged as the message, with code 0; FAIL reports the case where the call
// returns normally.
TEST(Packet, RaiseException)
{
    try
    {
        Packet::raiseException("Packet conversion failed");
        FAIL();
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ(e.message(), "Packet conversion failed");
        EXPECT_EQ(e.code(), 0);
    }
}
