/*
 * Drives a UsbPort through its life against a fake hiddev device: unopened, opened, closed,
 * reopened, and refused by the system. The UsbPortTest fixture supplies the fake and a port that
 * is not yet open, and the tests look at the port from two sides: its properties, events and log
 * lines, and the transfers the fake has recorded. Those transfers are compared as text in exact
 * order, so a change in the opening or closing sequence fails here.
 */
#include "UsbPortTestSupport.h"

namespace tarvo::test::usb {
namespace {

TEST_F(UsbPortTest, FreshPortHasItsTypeAndNoTransport)
{
    EXPECT_EQ(port->getProperty("port.type").toString(), "knx.usb");
    EXPECT_EQ(port->getProperty("port.type_description").toString(), "KNX USB");
    EXPECT_EQ(port->getProperty(KnxPort::Protocol).convert<unsigned int>(), 0u);
    EXPECT_EQ(port->getProperty(KnxPort::Layer).convert<unsigned int>(), 0u);
    EXPECT_EQ(port->getUsbIndex(), 0u);
    EXPECT_EQ(port->getDescription(), "USB1");
    EXPECT_TRUE(port->isEnumerable());
    EXPECT_TRUE(port->isSideEffectFreeEnumerable());
    EXPECT_FALSE(port->isOpen());
    // The transport exists only from open() on, so the accessors that need it throw here and name
    // transport_ in the message.
    tarvo::test::expectPocoFailure<Poco::NullPointerException>([&] { port->getTransport(); }, "transport_");
    tarvo::test::expectPocoFailure<Poco::NullPointerException>([&] { port->getUsbVendorId(); }, "transport_");

    LogCapture log({"tarvo.access.UsbPort"});
    // The 9 is a marker: a skipped read must leave the caller's buffer as it was instead of
    // clearing it.
    Bytes value{9};
    port->readFeature(UsbPort::FeatureMaskVersion, value);
    EXPECT_EQ(value, Bytes{9});
    EXPECT_EQ(log.count("readFeature but transport is not open. Ignore it"), 1u);

    // With a protocol but no transport the reports are dropped, the telegram still shows as sent.
    port->setProperty(KnxPort::Protocol, Poco::UInt32(4));
    std::atomic<int> sent{0};
    boost::signals2::scoped_connection c = port->getPacketSignalTx().connect([&](std::shared_ptr<Packet>) { ++sent; });
    port->enableSignals(true);
    // The telegram has 11 + 60 = 71 octets. The first report carries 53 of them and the second 18,
    // so dropping both logs the message twice.
    port->sendKnxToBus(std::make_shared<KnxPacket>(groupWrite(1, 60)));
    EXPECT_EQ(log.count("sendKnxToBus but transport is not open. Ignore it"), 2u);
    EXPECT_TRUE(eventually([&] { return sent == 1; }, 3000));
    EXPECT_TRUE(fake->sentReports().empty());
    port->enableSignals(false); // delivers what is queued before `sent` goes
}

TEST_F(UsbPortTest, OpenReadsTheBusStateFirstAndTheAddressLastAndCloseWritesLayerNone)
{
    EventRecorder events(*port);
    port->open(0);
    ASSERT_TRUE(port->isOpen());
    const std::vector<std::string> opening = {
        "Get 03",            // bus state, before the common KNX sequence
        "Get 01",            // supported EMI types
        "Set 05 03",         // active EMI type cEMI
        "Get 05",            // read back
        "PropRead 8/64",     // supported communication modes
        "PropWrite 8/52 00", // link layer
        "PropRead 8/52",     // read back
        "PropRead 8/51",     // medium
        "PropRead 0/56",     // maximum APDU length
        "PropRead 0/57",     // individual address, last
        "PropRead 0/58",
    };
    EXPECT_EQ(describeFrom(fake->sentTransfers(), 0), opening);

    // Events can trail the return of open(), so the list is read only after the last one expected
    // has come in.
    ASSERT_TRUE(events.waitFor(KnxPort::EventOpened));
    std::vector<unsigned long> order;
    for (unsigned long e : events.events())
        if (e == KnxPort::EventOpening || e == KnxPort::EventBusConnected || e == KnxPort::EventOpened)
            order.push_back(e);
    EXPECT_EQ(order, (std::vector<unsigned long>{1, 6, 2}));
    EXPECT_EQ(port->getKnxBusState(), KnxPort::KnxBusStates::Connected);
    EXPECT_EQ(port->getProperty(KnxPort::Protocol).convert<unsigned int>(), 4u);
    EXPECT_EQ(port->getProperty(KnxPort::SupportedLayers).convert<unsigned int>(), 0x8007u);
    EXPECT_EQ(port->getProperty(KnxPort::IndividualAddress).convert<unsigned int>(), 0x1105u);
    EXPECT_EQ(port->getProperty(KnxPort::MaxApduLength).convert<unsigned int>(), 254u);
    // The address 0x1105 splits into 1, 1 and 5 for display: four bits, four bits and the low
    // octet.
    EXPECT_EQ(port->getDescription(), "USB1 (TP)  1. 1.  5");
    EXPECT_EQ(port->getUsbVendorId(), Vendor);
    EXPECT_EQ(port->getProperty(UsbPort::UsbProductId).convert<unsigned int>(), Product);

    // Everything before this count belongs to the opening, so only what close() sends is compared.
    std::size_t mark = fake->sentTransfers().size();
    port->close();
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(describeFrom(fake->sentTransfers(), mark), (std::vector<std::string>{"PropWrite 8/52 FF", "PropRead 8/52"}));
    EXPECT_EQ(fake->getProperty(8, 52), Bytes{0xFF});
    EXPECT_EQ(fake->openDescriptors(), 0);

    // The next open binds a new transport and learns the address afresh.
    fake->setProperty(0, 58, {0x07});
    // Property 0/57 still gives 0x11 while 0/58 now gives 0x07, hence 0x1107 below; a value kept
    // from the first open would read 0x1105.
    mark = fake->sentTransfers().size();
    port->open(0);
    const auto reopening = describeFrom(fake->sentTransfers(), mark);
    ASSERT_GE(reopening.size(), 2u);
    EXPECT_EQ(reopening.front(), "Get 03");
    EXPECT_EQ(reopening.back(), "PropRead 0/58");
    EXPECT_EQ(port->getIndividualAddress(), 0x1107u);
}

TEST_F(UsbPortTest, DeviceThatCannotBeOpenedFailsTheOpen)
{
    // Enumeration in addSecondNode uses up the one open that succeeds, so the port's own attempt
    // is the one that fails.
    FakeHiddev::Node failing{static_cast<std::uint16_t>(Vendor), static_cast<std::uint16_t>(Product)};
    failing.opensBeforeFailure = 1; // listed, then gone
    addSecondNode(failing);
    struct Case
    {
        int index;
        std::string message;
        unsigned int lastError;
    };
    const Case cases[] = {
        {3, "Failed to open port", 3},   // not in the list: the index is the code
        {1, "Unable to open device", 1}, // code 0 is recorded as 1
    };
    for (const Case& c : cases)
    {
        port = std::make_shared<UsbPort>();
        EventRecorder events(*port);
        LogCapture log({"tarvo.access.UsbPort"});
        try
        {
            port->open(c.index);
            FAIL() << c.message;
        }
        catch (const Poco::IOException& e)
        {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(port->getLastErrorCode(), c.lastError) << c.message;
        EXPECT_TRUE(events.contains(KnxPort::EventError)) << c.message;
        EXPECT_EQ(log.count("Error in openImpl(): I/O error: " + c.message), 1u);
        EXPECT_EQ(fake->openDescriptors(), 0);
    }
    // The port that has just failed on index 1 must still be able to open a working device.
    port->open(0);
    EXPECT_TRUE(port->isOpen());
}

} // namespace
} // namespace tarvo::test::usb
