/*
 * Runs the USB HID driver against a fake hiddev device layer, covering enumeration, opening,
 * sending, receiving and debug logging. A test adds nodes to the fake, enumerates, then opens a
 * device by its index in the enumerated list, so a node added after the last enumeration cannot be
 * picked by index. Reports and failures are then scripted through the fake, which also records
 * what the driver asked of it. The vendor list and the enumerator are singletons shared by the
 * tests, so the fixture resets both.
 */
#include "io/usbhid/platform/UsbDriver.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "support/CapturingChannel.h"
#include "support/FakeHiddev.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

using namespace tarvo::io::usb;
using tarvo::test::FakeHiddev;
using tarvo::test::ScopedFakeHiddev;
using Bytes = std::vector<std::uint8_t>;
using Step = FakeHiddev::Step;

namespace {

constexpr std::uint16_t Vendor = 0x135E;
constexpr std::uint16_t Product = 0x0024;

class UsbDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing comes first because appendDevices adds to whatever the singleton already holds.
        UsbVendors::instance().clear();
        UsbVendors::instance().appendDevices({{Vendor, Product}, {0x0403, 0x8898}});
    }
    void TearDown() override
    {
        UsbVendors::instance().clear();
        // Enumerating after the list is emptied leaves the enumerator with no devices, because
        // nothing is accepted any more. In the reverse order the paths of this test's nodes would
        // stay listed for the next one. The fake is still alive here, since members are destroyed
        // after TearDown.
        UsbDriverEnumerator::instance().enumerate();
    }

    void addNode(const std::string& name, FakeHiddev::Node node = {Vendor, Product})
    {
        fake->addNode("/dev/usb/" + name, node);
    }
    std::vector<std::string> listed()
    {
        // The refresh is a side effect that callers rely on: openOne calls this function only to
        // make index 0 valid.
        UsbDriverEnumerator::instance().enumerate();
        std::vector<std::string> paths;
        for (const auto& info : UsbDriverEnumerator::instance().getDeviceInfos())
            paths.push_back(info.getPath());
        return paths;
    }
    /// One node, enumerated and opened.
    void openOne(UsbDriver& driver, FakeHiddev::Node node = {Vendor, Product})
    {
        addNode("hiddev0", node);
        listed();
        driver.open(0);
    }

    ScopedFakeHiddev fake;
};

Bytes report(std::uint8_t first)
{
    Bytes bytes(64);
    // Octet i holds first + i, cut to eight bits, and octet 0 is then overwritten with 1. For
    // example, report(0x10) is 01 11 12 and so on up to 4F.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    bytes[0] = 1;
    return bytes;
}

/// The call raises Poco::IOException with this message (and this code, unless -1).
template <class Call>
void expectIoError(Call call, const std::string& message, int code = -1)
{
    try
    {
        call();
        ADD_FAILURE() << "no exception, expected " << message;
    }
    catch (const Poco::IOException& e)
    {
        EXPECT_EQ(e.message(), message);
        // Zero is a real code to compare, so only a negative value skips the check. An exception
        // of another type is not caught here and fails the test through gtest.
        if (code >= 0)
        {
            EXPECT_EQ(e.code(), code) << message;
        }
    }
}

} // namespace

TEST_F(UsbDriverTest, EnumerationOrdersPathsByText)
{
    addNode("hiddev2");
    addNode("hiddev0");
    addNode("hiddev10");
    addNode("hiddev1");
    EXPECT_EQ(listed(), (std::vector<std::string>{"/dev/usb/hiddev0", "/dev/usb/hiddev1", "/dev/usb/hiddev10",
                                                  "/dev/usb/hiddev2"}));
    // Index 2 is hiddev10, because the text order puts "hiddev10" before "hiddev2". The single
    // open descriptor below is this driver's own, so enumeration has closed those it used.
    UsbDriver driver(2);
    EXPECT_EQ(fake->openedPaths().back(), "/dev/usb/hiddev10");
    EXPECT_EQ(fake->openDescriptors(), 1);
}

TEST_F(UsbDriverTest, EnumerationKeepsOnlyAcceptedDevicesThatAnswer)
{
    addNode("hiddev0", {0x1234, 0x0001});
    // The third node field makes the open fail and the fourth makes the device information query
    // fail. Together with the unlisted id of hiddev0, this gives one node for each reason to be
    // left out.
    addNode("hiddev1", {Vendor, Product, true});
    addNode("hiddev2", {Vendor, Product, false, true});
    addNode("hiddev3", {0x0403, 0x8898});
    addNode("hiddev4");
    EXPECT_EQ(listed(), (std::vector<std::string>{"/dev/usb/hiddev3", "/dev/usb/hiddev4"}));
    EXPECT_EQ(UsbDriverEnumerator::instance().getDeviceInfos()[0].getProductId(), 0x8898u);
    EXPECT_EQ(fake->openDescriptors(), 0);
    UsbVendors::instance().clear();
    EXPECT_TRUE(listed().empty());
}

TEST_F(UsbDriverTest, OpenFailures)
{
    UsbDriver driver;
    listed();
    // The error code is the requested index: 0 with an empty list here, 3 with a single entry
    // below.
    expectIoError([&] { driver.open(0); }, "Failed to open port", 0);
    addNode("hiddev0");
    listed();
    expectIoError([&] { UsbDriver beyond(3); }, "Failed to open port", 3);
    // The node goes away (or refuses) between enumeration and open.
    fake->clearNodes();
    // There is no new enumeration from here on, so index 0 still leads to the remembered path and
    // the failure comes from the node itself.
    addNode("hiddev0", {Vendor, Product, true});
    expectIoError([&] { driver.open(0); }, "Unable to open device");
    fake->clearNodes();
    addNode("hiddev0", {Vendor, Product, false, true});
    expectIoError([&] { driver.open(0); }, "Unable to get device information");
    EXPECT_FALSE(driver.isOpen());
    // In the last case the node opened before the query failed, so the driver has to close that
    // descriptor on its error path.
    EXPECT_EQ(fake->openDescriptors(), 0);
}

TEST_F(UsbDriverTest, DescriptorZeroIsOpenAndIsClosed)
{
    UsbDriver driver;
    openOne(driver);
    // The fake hands out the lowest free descriptor, as the kernel does: here 0.
    EXPECT_EQ(fake->openDescriptors(), 1);
    EXPECT_TRUE(driver.isOpen());
    EXPECT_EQ(driver.getVendorId(), Vendor);
    EXPECT_EQ(driver.getProductId(), Product);
    // Index 5 is not in the list and would raise an error if it were looked up, so the open state
    // must be checked first.
    driver.open(5); // open already: nothing changes
    EXPECT_TRUE(driver.isOpen());
    driver.close();
    EXPECT_FALSE(driver.isOpen());
    EXPECT_EQ(fake->openDescriptors(), 0);
}

TEST_F(UsbDriverTest, SendWritesSixtyThreeSignedValuesThenCommits)
{
    UsbDriver driver;
    // The inner handler checks the message and rethrows, so that EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        try { driver.send(report(0x80).data(), 64); } catch (const Poco::Exception& e) {
            EXPECT_EQ(e.message(), "Port not open");
            throw;
        },
        Poco::Exception);
    openOne(driver);
    // Octets 1 to 63 run from 0x81 to 0xBF. All have the high bit set, so each must survive the
    // trip through a signed value.
    Bytes bytes = report(0x80);
    fake->setSilent(true);
    driver.send(bytes.data(), bytes.size());
    ASSERT_EQ(fake->sentReports().size(), 1u);
    EXPECT_EQ(fake->sentReports()[0], bytes);
    EXPECT_TRUE(fake->usageErrors().empty());
}

TEST_F(UsbDriverTest, SendRefusesLengthsTheRecordCannotHold)
{
    UsbDriver driver;
    openOne(driver);
    // The first octet is not one of the values: length 1 leaves no value to send, and length 1026
    // leaves 1025, one more than hiddev's multi-usage record holds.
    Bytes big(1026, 1);
    EXPECT_THROW(driver.send(big.data(), 0), Poco::InvalidArgumentException);
    EXPECT_THROW(driver.send(big.data(), 1), Poco::InvalidArgumentException);
    EXPECT_THROW(driver.send(big.data(), big.size()), Poco::InvalidArgumentException);
    EXPECT_TRUE(fake->sentReports().empty());
}

TEST_F(UsbDriverTest, SendIoctlFailures)
{
    UsbDriver driver;
    openOne(driver);
    const Bytes bytes = report(0);
    fake->failSetUsages(true);
    expectIoError([&] { driver.send(bytes.data(), bytes.size()); }, "IO Error, unable to set USB Report data");
    // Setting the values has to work again before the second step, committing the report, can be
    // reached and fail.
    fake->failSetUsages(false);
    fake->failSetReport(true);
    expectIoError([&] { driver.send(bytes.data(), bytes.size()); }, "IO Error, unable to set USB Report");
}

TEST_F(UsbDriverTest, ReceiveCapacityAndClosedDriver)
{
    UsbDriver driver;
    Bytes buffer(64);
    // Receiving on a closed driver returns 0, whereas sending on one throws.
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 0u);
    openOne(driver);
    // No report is queued yet, so the capacity is refused without depending on incoming data.
    expectIoError([&] { driver.receive(buffer.data(), 63); }, "Receive buffer too small for USB report");
    fake->pushReport(report(0x10));
    EXPECT_EQ(driver.receive(buffer.data(), 64), 64u);
    EXPECT_EQ(buffer, report(0x10));
}

TEST_F(UsbDriverTest, ReceiveTimesOutAndStaysOpen)
{
    UsbDriver driver;
    openOne(driver);
    driver.setRxTimeout(50);
    Bytes buffer(64);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 0u);
    // The bound is 5 ms below the time-out to allow for timer rounding. There is no upper bound,
    // so a slow machine does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
    EXPECT_TRUE(driver.isOpen());
}

TEST_F(UsbDriverTest, ReceiveAssemblesChunkedReads)
{
    UsbDriver driver;
    openOne(driver);
    fake->script({{Step::Records, 7}, {Step::ShortRead, 4}, {Step::SelectEintr}});
    fake->pushReport(report(0x20), 0x100);
    Bytes buffer(64);
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 64u);
    EXPECT_EQ(buffer, report(0x20)); // value 0x1xx stores its low octet
    // The first read asks for all 63 records of 8 octets. Seven arrive, so 56 remain; the short
    // read completes no record, so the same 56 are requested again. The interrupted select causes
    // no read of its own.
    EXPECT_EQ(fake->readRequests(), (std::vector<std::size_t>{63 * 8, 56 * 8, 56 * 8}));
}

TEST_F(UsbDriverTest, TimeOutAfterPartOfAReportStartsAfresh)
{
    UsbDriver driver;
    openOne(driver);
    driver.setRxTimeout(50);
    // Ten of the 63 values arrive before the time-out. If the driver kept them, the next report
    // would begin with 0xAA octets and its own values would be shifted.
    std::vector<hiddev_event> part(10, hiddev_event{0, 0xAA});
    fake->pushEvents(part);
    Bytes buffer(64);
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 0u);
    fake->pushReport(report(0x30));
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 64u);
    EXPECT_EQ(buffer, report(0x30));
}

TEST_F(UsbDriverTest, ReceiveFailures)
{
    UsbDriver driver;
    openOne(driver);
    Bytes buffer(64);
    fake->script({{Step::SelectError, EBADF}});
    expectIoError([&] { driver.receive(buffer.data(), buffer.size()); }, "Receive Error");
    fake->script({{Step::ReadError, EIO}});
    expectIoError([&] { driver.receive(buffer.data(), buffer.size()); }, "Can not read from device", EIO);
    // Neither a failed select nor a failed read closes the port; that is left to the caller.
    EXPECT_TRUE(driver.isOpen());
}

TEST_F(UsbDriverTest, VendorListKeepsOrderAndDuplicates)
{
    UsbVendors& list = UsbVendors::instance();
    list.clear();
    list.appendDevices({{1, 2}, {1, 2}, {3, 4}});
    EXPECT_EQ(list.getDevices().size(), 3u);
    EXPECT_TRUE(list.find(3, 4));
    // The pair is matched by position, so vendor and product cannot be swapped.
    EXPECT_FALSE(list.find(4, 3));
}

TEST_F(UsbDriverTest, DebugDumpsShowSizesAndHeadersButNoKeys)
{
    UsbDriver driver;
    openOne(driver);
    fake->setSilent(true);
    tarvo::test::CapturingChannel::Ptr channel(new tarvo::test::CapturingChannel);
    Poco::Logger& logger = Poco::Logger::get("tarvo.io.usb.UsbDriverImpl_UNIX");
    logger.setChannel(channel);
    // Debug level is needed for the dumps. The logger is shared across the process, so the level
    // is lowered and the channel detached before any assertion can end the test.
    logger.setLevel(Poco::Message::PRIO_DEBUG);
    // A_Key_Write of key DE AD BE EF in a cEMI L_Data.req, as the transport frames it.
    const Bytes cemi = {0x11, 0x00, 0xBC, 0x60, 0x00, 0x00, 0x11, 0x01, 0x06, 0x03, 0xD3, 0x01, 0xDE, 0xAD, 0xBE, 0xEF};
    Bytes bytes(64, 0);
    const Bytes header = {0x01, 0x13, 0x18, 0x00, 0x08, 0x00, 0x10, 0x01, 0x03, 0x00, 0x00};
    std::copy(header.begin(), header.end(), bytes.begin());
    std::copy(cemi.begin(), cemi.end(), bytes.begin() + 11);
    driver.send(bytes.data(), bytes.size());
    fake->pushReport(bytes);
    Bytes buffer(64);
    EXPECT_EQ(driver.receive(buffer.data(), buffer.size()), 64u);
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
    tarvo::test::detachAllLogChannels();

    const auto texts = channel->texts();
    // Exactly one entry per direction is expected, the sent report first.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("usb tx: 64 byte(s)"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("usb rx: 64 byte(s)"), std::string::npos) << texts[1];
    for (const std::string& text : texts)
    {
        // The 11 header octets and the start of the cEMI frame stay readable, while each of the
        // four key octets is replaced by its own pair of asterisks.
        EXPECT_NE(text.find("01 13 18 00 08 00 10 01 03 00 00 11 00 BC"), std::string::npos) << text;
        EXPECT_EQ(text.find("DE AD"), std::string::npos) << text;
        EXPECT_NE(text.find("03 D3 01 ** ** ** **"), std::string::npos) << text;
    }
}
