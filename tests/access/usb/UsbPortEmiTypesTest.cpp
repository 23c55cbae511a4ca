#include "UsbPortTestSupport.h"

namespace tarvo::test::usb {
namespace {

TEST_F(UsbPortTest, SupportedEmiTypesMapToProtocols)
{
    struct Case
    {
        Bytes emiTypes;
        unsigned int protocols;
    };
    const Case cases[] = {
        {{0x00, 0x05}, 1 + 4 + 16}, // EMI1 and cEMI; "none" with EMI1
        {{0x00, 0x04}, 4},          // cEMI only
        {{0x00, 0x01}, 1 + 16},     // EMI1 only
        {{0x00, 0x07}, 1 + 4 + 16}, // EMI2 dropped
        {{0x00, 0x02}, 0},          // EMI2 only: non-zero, so asked once, but nothing this port speaks
    };
    for (const Case& c : cases)
    {
        fake->setFeature(1, c.emiTypes);
        const std::size_t mark = fake->sentTransfers().size();
        port = std::make_shared<UsbPort>();
        try
        {
            port->open(0);
        }
        catch (const Poco::Exception&)
        {
            // EMI-only interfaces need management this test does not look at.
        }
        EXPECT_EQ(port->getProperty(KnxPort::SupportedProtocols).convert<unsigned int>(), c.protocols)
            << hexText(c.emiTypes);
        const auto sent = describeFrom(fake->sentTransfers(), mark);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "Get 01"), 1) << hexText(c.emiTypes);
    }
    // The EMI2-only interface gives no protocol to choose.
    tarvo::test::expectPocoFailure<NoPreferredProtocolFoundException>([&] { std::make_shared<UsbPort>()->open(0); },
                                                                      "supported protocols 0");
}

TEST_F(UsbPortTest, ZeroSupportedEmiTypesAreAskedFourTimesAndTheFailedOpenReleasesTheDevice)
{
    fake->setFeature(1, {0x00, 0x00});
    LogCapture log({"tarvo.access.UsbPort"});
    try
    {
        port->open(0);
        FAIL() << "opened without a protocol";
    }
    catch (const NoPreferredProtocolFoundException& e)
    {
        EXPECT_EQ(e.code(), 4131);
    }
    const auto sent = describeFrom(fake->sentTransfers(), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "Get 01"), 4);
    EXPECT_EQ(log.count("Warning! Rcvd supported protocols is 0. Try it again."), 3u);
    EXPECT_EQ(log.count("rcvd supported protocols is 0"), 1u);

    // The failed open closed again: without cEMI the active EMI type goes back to none.
    EXPECT_EQ(sent.back(), "Set 05 00");
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(fake->openDescriptors(), 0);
    // Opening again runs the sequence again (no no-op on a half-open port); the cached
    // supported protocols hold until the properties are reset.
    fake->setFeature(1, {0x00, 0x04});
    EXPECT_THROW(port->open(0), NoPreferredProtocolFoundException);
    EXPECT_FALSE(port->isOpen());
    port->resetProperties();
    port->open(0);
    EXPECT_TRUE(port->isOpen());
    EXPECT_EQ(port->getProtocol(), 4u);
}

TEST_F(UsbPortTest, EmiTypesMapBetweenPortAndInterface)
{
    const std::pair<unsigned int, std::uint8_t> mapped[] = {{1, 1}, {4, 3}, {16, 0}};
    for (const auto& [protocol, emiType] : mapped)
    {
        EXPECT_EQ(port->convertEmiTypeToInterfaceFormat(protocol), emiType);
        EXPECT_EQ(port->convertEmiTypeToInternalFormat(emiType), protocol);
    }
    EventRecorder events(*port);
    port->enableSignals(true);
    for (unsigned int protocol : {2u, 0u, 8u}) // EMI2 among them: this port does not speak it
        EXPECT_THROW(port->convertEmiTypeToInterfaceFormat(protocol), UnsupportedProtocolException) << protocol;
    for (std::uint8_t emiType : {2, 4})
        EXPECT_THROW(port->convertEmiTypeToInternalFormat(emiType), UnsupportedProtocolException) << int(emiType);
    EXPECT_EQ(port->getLastErrorCode(), 0x1004u);
    EXPECT_TRUE(events.waitFor(KnxPort::EventError));
}

} // namespace
} // namespace tarvo::test::usb
