/*
 * Runs a UsbPort against a simulated interface and checks what the port makes of the device
 * feature service: values it reads, answers that do not fit, state pushed by the interface, and
 * fallbacks when a feature is missing. A test normally prepares the answers on the fake, opens the
 * port and then asks it. Values the port has already stored would hide a new answer, so tests
 * remove the stored property or create a fresh port before asking again. Events arrive
 * asynchronously, which is why they are awaited and not checked at once.
 */
#include "UsbPortTestSupport.h"

namespace tarvo::test::usb {
namespace {

TEST_F(UsbPortTest, ManufacturerIdOfAnEmiInterfaceComesFromTheFeatureService)
{
    fake->setFeature(4, {0x00, 0xFA});
    // The feature says 0x00FA and the device object 0x0083, so the returned number shows which
    // source was used.
    fake->setProperty(0, 12, {0x00, 0x83});
    port->open(0);
    EXPECT_EQ(port->getManufacturerId(), 0x83u); // cEMI: the device object answers

    // As an EMI interface would be asked (this simulated one speaks cEMI only, so no
    // telegram may go out while the port believes otherwise).
    port->setProperty(KnxPort::Protocol, Poco::UInt32(1));
    // Drops the 0x83 stored by the first call, so that the next one has to ask again.
    port->removeProperty(KnxPort::ManufacturerId);
    EXPECT_EQ(port->getManufacturerId(), 0xFAu);
    port->setProperty(KnxPort::Protocol, Poco::UInt32(4));
}

TEST_F(UsbPortTest, AnswerToAnotherFeatureIsUnexpected)
{
    port->open(0);
    fake->answerFeatureAs(UsbPort::FeatureMaskVersion, UsbPort::FeatureBusConnectionState);
    EventRecorder events(*port);
    // A marker value: the failed read must leave the caller's buffer as it was.
    Bytes value{9};
    try
    {
        port->readFeature(UsbPort::FeatureMaskVersion, value);
        FAIL();
    }
    catch (const AccessPortException& e)
    {
        EXPECT_EQ(e.message(), "Unexpected Feature Response");
        EXPECT_EQ(e.code(), 0x1000);
    }
    EXPECT_EQ(value, Bytes{9});
    EXPECT_EQ(port->getLastErrorCode(), 0x1000u);
    EXPECT_TRUE(events.waitFor(KnxPort::EventError));
}

TEST_F(UsbPortTest, BusStateFollowsFeatureInfo)
{
    // Connected before open, so that the bus event raised during opening is recorded. It is the
    // first of the two counted below.
    EventRecorder events(*port);
    port->open(0);
    ASSERT_TRUE(events.waitFor(KnxPort::EventBusConnected));

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x00});
    ASSERT_TRUE(events.waitFor(KnxPort::EventBusDisconnected));
    EXPECT_EQ(port->getKnxBusState(), KnxPort::KnxBusStates::Disconnected);

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x00});  // no change
    fake->pushFeatureInfo(UsbPort::FeatureMaskVersion, {0x07, 0x05});   // not a bus state
    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x01});
    // The last push doubles as a marker. Once its second connected event shows up, the two pushes
    // before it have been handled, so the counts below are final.
    ASSERT_TRUE(eventually([&] { return countOf(events.events(), KnxPort::EventBusConnected) == 2; }, 3000));
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusDisconnected), 1u);
    EXPECT_TRUE(port->isEmpty(KnxPort::MaskVersion));

    fake->pushFeatureInfo(UsbPort::FeatureBusConnectionState, {0x02});  // neither: unknown, no event
    // No event announces this state, so the test has to poll for it.
    ASSERT_TRUE(eventually([&] { return port->getKnxBusState() == KnxPort::KnxBusStates::Unknown; }, 3000));
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusConnected), 2u);
    EXPECT_EQ(countOf(events.events(), KnxPort::EventBusDisconnected), 1u);
}

// The sources are tried in order: the feature, property 83 of object 0, then a value assumed from
// the medium in property 51 of object 8. Medium 0x0002 gives 0x0310, 0x0004 gives 0x1310 and
// 0x0010 gives 0x2310, while 0x0020 has no assumed value and the call throws. A one-byte feature
// answer counts as missing.
TEST_F(UsbPortTest, MaskVersionFallsBackToTheInterfaceThenToTheMedium)
{
    struct Case
    {
        const char* name;
        std::optional<Bytes> feature; // nullopt: the feature service does not answer
        Bytes local;                  // the device object's mask version; empty: unreadable
        Bytes medium;
        std::optional<unsigned int> expected;
    };
    const Case cases[] = {
        {"feature", Bytes{0x07, 0x01}, {}, {0x00, 0x02}, 0x0701},
        {"local", Bytes{}, {0x07, 0x05}, {0x00, 0x02}, 0x0705},
        {"TP", Bytes{}, {}, {0x00, 0x02}, 0x0310},
        {"dead service, PL", std::nullopt, {}, {0x00, 0x04}, 0x1310},
        {"RF", Bytes{0x07}, {}, {0x00, 0x10}, 0x2310},
        {"IP", Bytes{}, {}, {0x00, 0x20}, std::nullopt},
    };
    // An RF interface tells its domain address and serial number at open.
    fake->setProperty(0, 82, {0x00, 0xFA, 0x00, 0x00, 0x00, 0x01});
    fake->setProperty(0, 11, {0x00, 0xFA, 0x12, 0x34, 0x56, 0x78});
    for (const Case& c : cases)
    {
        fake->setFeature(2, c.feature.value_or(Bytes{}));
        fake->setProperty(0, 83, c.local);
        fake->setProperty(8, 51, c.medium);
        // A new port for each case, so no mask version from the previous one is remembered.
        port = std::make_shared<UsbPort>();
        port->open(0);
        // Silenced only after open, which needs the feature service itself.
        fake->setFeaturesSilent(!c.feature.has_value());
        LogCapture log({"tarvo.access.UsbPort"});
        if (c.expected)
        {
            EXPECT_EQ(port->getMaskVersion(), *c.expected) << c.name;
            // The local value is empty in the "feature" case too, so that case has to be excluded
            // by its result, 0x0701.
            const bool assumed = c.local.empty() && c.expected != 0x0701u;
            EXPECT_EQ(log.count(fmt::format("Workaround, assume it's 0x{:04X}", *c.expected)), assumed ? 1u : 0u)
                << c.name;
        }
        else
        {
            EXPECT_THROW(port->getMaskVersion(), Poco::Exception) << c.name;
        }
        fake->setFeaturesSilent(false);
    }
}

TEST_F(UsbPortTest, FeatureReadsWaitLongerOnTheListedInterfaces)
{
    const auto slow = UsbPort::SlowFeatureInterfaces.front();
    // The added node becomes index 1, next to the fixture's own interface at index 0.
    addSecondNode({static_cast<std::uint16_t>(slow.vendorId), static_cast<std::uint16_t>(slow.productId)});
    port->open(0);
    EXPECT_EQ(port->getFeatureRequestTimeout(), 1000u);
    port->close(); // the simulated interfaces share one answer stream
    auto slowPort = std::make_shared<UsbPort>();
    slowPort->open(1);
    EXPECT_EQ(slowPort->getFeatureRequestTimeout(), 2000u);
    EXPECT_EQ(slowPort->getDescription(), "USB2 (TP)  1. 1.  5");
}

} // namespace
} // namespace tarvo::test::usb
