/*
 * Tests the VanticAccess facade: how it opens, replaces, closes and releases a port, which
 * exceptions its unprovided operations throw, and how the guard functions judge a port or
 * telegram. Most tests pass in a mock port and watch it from outside, through slot counts on its
 * signals and a log of its events. Events arrive on a port's own worker, so tests wait for those
 * of an open before comparing them. The USB fixture at the end goes through the C functions
 * instead, over fake hiddev calls and process-wide lists that it resets before and after.
 */
#include "FailingMockPort.h"
#include "VanticAccess.h"
#include "VanticAccessHolder.h"

#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "access/usb/UsbPort.h"
#include "io/usbhid/platform/UsbDriverEnumerator.h"
#include "io/usbhid/platform/UsbVendors.h"
#include "stack/core/AbstractStack.h"
#include "support/ErrorCallbackRecorder.h"
#include "support/Eventually.h"
#include "support/FakeHiddev.h"
#include "support/Outcome.h"
#include "support/RecordingPort.h"
#include "tarvo_ap.h"
#include "tarvo_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

using tarvo::access::KnxPort;
using tarvo::access::MockPort;
using namespace tarvo::test;

namespace {

/// How many slots listen to each of the three signals the facade connects.
struct Listeners
{
    std::size_t portPackets;
    std::size_t stackPackets;
    std::size_t events;

    // Takes the counts as they are at this moment. They do not follow the port, so a test builds a
    // new object for each comparison with an earlier one.
    explicit Listeners(KnxPort& port)
        : portPackets(port.getPacketSignalRx().num_slots()),
          stackPackets(port.getStack()->getPacketSignalRx().num_slots()),
          events(port.getEventSignal().num_slots())
    {
    }
    bool operator==(const Listeners& o) const
    {
        return portPackets == o.portPackets && stackPackets == o.stackPackets && events == o.events;
    }
    // What a port should show after a facade has opened it: one further slot on each of the three
    // signals, whatever was connected before.
    Listeners plusOne() const { return {portPackets + 1, stackPackets + 1, events + 1}; }

private:
    Listeners(std::size_t p, std::size_t s, std::size_t e) : portPackets(p), stackPackets(s), events(e) {}
};

/// The life-cycle events of several ports (property changes left out) in the one order in
/// which they were delivered.
class EventLog
{
public:
    void listen(KnxPort& port, const std::string& name)
    {
        // The slot keeps a pointer to this log, so the log must stay where it is while connected.
        // A name of "first " and event 1 are stored as "first 1".
        _connections.emplace_back(port.getEventSignal().connect([this, name](unsigned long event) {
            if (event == tarvo::connector::Connector::EventPropertyModified)
                return;
            // Ports deliver on their own threads while the test thread reads, so both sides take
            // the lock. One vector for all ports is what gives a single order across them.
            std::lock_guard<std::mutex> lock(_mutex);
            _events.push_back(name + std::to_string(event));
        }));
    }
    std::vector<std::string> events() const
    {
        // Returns a copy made under the lock, so the caller can walk it while further events come
        // in.
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _events;
    // Declared last and so destroyed first: the slots are disconnected before the vector and the
    // mutex they use are gone.
    std::vector<boost::signals2::scoped_connection> _connections;
};

/// The call ends as expected: the same class, code and message, or no failure.
void expectOutcome(const std::function<void()>& call, const Outcome& expected)
{
    // A default Outcome stands for a call that threw nothing, so the same comparison serves rows
    // that pass and rows that fail.
    const Outcome outcome = outcomeOf(call);
    EXPECT_EQ(outcome.type, expected.type);
    EXPECT_EQ(outcome.code, expected.code);
    EXPECT_EQ(outcome.message, expected.message);
}

// The facade is made by hand and not through the holder, so its last owner decides when it dies;
// one test drops it early for that reason. It is declared after the recorder and therefore let go
// before it.
class VanticAccessTest : public testing::Test
{
protected:
    ErrorCallbackRecorder errors;
    std::shared_ptr<VanticAccess> facade = std::make_shared<VanticAccess>(1);
};

} // namespace

TEST_F(VanticAccessTest, WithoutAPortNothingIsOpenAndCloseSucceeds)
{
    EXPECT_EQ(facade->getAccessPort(), nullptr);
    EXPECT_FALSE(facade->isOpen());
    EXPECT_EQ(facade->close(), TARVO_OK);
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(VanticAccessTest, WithoutAPortOfItsOwnTheFacadeOpensAMockPort)
{
    // A null port asks the facade to make a mock port of its own. After the close below it still
    // returns that same port, so a port that is not null does not mean an open one; isOpen has to
    // be asked.
    ASSERT_EQ(facade->openMock(nullptr), TARVO_OK);
    const auto port = facade->getAccessPort();
    ASSERT_NE(port, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<MockPort>(port), nullptr);
    EXPECT_TRUE(port->isOpen());
    EXPECT_TRUE(facade->isOpen());

    EXPECT_EQ(facade->close(), TARVO_OK);
    EXPECT_FALSE(facade->isOpen());
    EXPECT_EQ(facade->getAccessPort(), port) << "close keeps the port";
    EXPECT_FALSE(port->isOpen());
    EXPECT_TRUE(errors.take().empty());
}

TEST_F(VanticAccessTest, TheSignalsAreConnectedBeforeTheOpenAndDisconnectedByTheClose)
{
    const auto port = std::make_shared<MockPort>();
    EventLog log;
    log.listen(*port, "");
    // Taken after the log has connected, so the log's own slot is part of the baseline and the
    // difference below is the facade's alone.
    const Listeners withLog(*port);

    ASSERT_EQ(facade->openMock(port), TARVO_OK);
    EXPECT_TRUE(Listeners(*port) == withLog.plusOne());
    // Open may return before its events 1 and 2 have been delivered, hence the wait.
    ASSERT_TRUE(tarvo::test::eventually([&] { return log.events().size() >= 2; }));
    EXPECT_EQ(log.events(), (std::vector<std::string>{"1", "2"}));

    EXPECT_EQ(facade->close(), TARVO_OK);
    EXPECT_TRUE(Listeners(*port) == withLog);
    // No wait here: by the time close returns, events 3 and 4 must have been delivered, and the
    // facade's slots are already gone.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"1", "2", "3", "4"}));
}

TEST_F(VanticAccessTest, AnOpenWhileOpenClosesTheOldPortFirst)
{
    const auto first = std::make_shared<MockPort>();
    const auto second = std::make_shared<MockPort>();
    EventLog log;
    log.listen(*first, "first ");
    log.listen(*second, "second ");
    const Listeners firstAlone(*first);
    ASSERT_EQ(facade->openMock(first), TARVO_OK);

    // The first port is closed completely before the second starts to open. Its events 3 and 4
    // therefore stand before "second 1" in the shared log, and two ports are not open at once.
    ASSERT_EQ(facade->openMock(second), TARVO_OK);
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(second->isOpen());
    EXPECT_EQ(facade->getAccessPort(), second);
    EXPECT_TRUE(Listeners(*first) == firstAlone) << "the old port keeps no connection to the facade";

    ASSERT_TRUE(tarvo::test::eventually([&] { return log.events().size() >= 6; }));
    const auto events = log.events();
    const std::vector<std::string> expected{"first 1", "first 2", "first 3", "first 4", "second 1", "second 2"};
    // Compares the first six entries, whose presence the wait above has made sure of, and ignores
    // any that might follow.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6), expected);
}

TEST_F(VanticAccessTest, AFailedOpenKeepsThePreviousPortClosed)
{
    const auto first = std::make_shared<MockPort>();
    ASSERT_EQ(facade->openMock(first), TARVO_OK);
    const auto failing = std::make_shared<FailingMockPort>([] { throw Poco::IOException("no answer"); });

    // The old port is closed before the new one is tried, and a failure does not open it again.
    // The failing port is not kept: the facade goes on returning the first port, now closed.
    EXPECT_EQ(facade->openMock(failing), TARVO_ERROR_LIBRARY);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_LIBRARY});
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "I/O error: no answer");
    EXPECT_EQ(facade->getAccessPort(), first);
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(facade->isOpen());

    // The host may simply open again.
    EXPECT_EQ(facade->openMock(first), TARVO_OK);
    EXPECT_TRUE(facade->isOpen());
}

TEST_F(VanticAccessTest, AFailedFirstOpenLeavesNoPort)
{
    // With no earlier port to fall back on, the facade stays as if nothing had been opened, and a
    // close still succeeds.
    EXPECT_EQ(facade->openMock(std::make_shared<FailingMockPort>([] { throw Poco::TimeoutException(); })),
              TARVO_ERROR_TIMEOUT);
    EXPECT_EQ(facade->getAccessPort(), nullptr);
    EXPECT_FALSE(facade->isOpen());
    EXPECT_EQ(facade->close(), TARVO_OK);
}

TEST_F(VanticAccessTest, ReleasingTheFacadeClosesItsPort)
{
    // The test's own pointer keeps the port alive past the facade, so its state and slot counts
    // can still be read afterwards.
    const auto port = std::make_shared<MockPort>();
    const Listeners alone(*port);
    ASSERT_EQ(facade->openMock(port), TARVO_OK);
    // The port's event worker may still hold the facade while it hands on the open's events;
    // the last holder then closes the port, on that worker.
    facade.reset();
    EXPECT_TRUE(tarvo::test::eventually([&] { return !port->isOpen(); }));
    EXPECT_TRUE(tarvo::test::eventually([&] { return Listeners(*port) == alone; }));
}

TEST_F(VanticAccessTest, OperationsNotProvidedThrowAndLeaveAnOpenPortOpen)
{
    using tarvo::access::UnsupportedPortTypeException;
    const std::string dataSecurity = "Error: KNXnet/IP and KNX data security are not enabled in this build";
    const std::string transceivers = "Error: TP-Transceivers are not enabled in this build";
    // Filled with values other than zero so that a getDataSec that wrote to it before throwing
    // would show up in the check after the loop.
    data_sec_t setting{{1, 2, 3, 4}};
    const struct
    {
        const char* name;
        std::function<void()> call;
        Outcome expected;
    } rows[]{
        {"setKeyring", [&] { facade->setKeyring(1); }, {typeid(Poco::Exception), 9, dataSecurity}},
        {"setDataSec", [&] { facade->setDataSec(setting); }, {typeid(Poco::Exception), 9, dataSecurity}},
        {"getDataSec", [&] { facade->getDataSec(&setting); }, {typeid(Poco::Exception), 9, dataSecurity}},
        {"openSerialFT12", [&] { facade->openSerialFT12("/dev/ttyS0"); },
         {typeid(UnsupportedPortTypeException), 4099, "Error: FT1.2 Serial is not enabled in this build"}},
        {"openMinoSerial", [&] { facade->openMinoSerial("/dev/ttyS0"); },
         {typeid(UnsupportedPortTypeException), 4099, "Error: MinoSerial is not enabled in this build"}},
        {"openMinoSerial with a rate", [&] { facade->openMinoSerial("/dev/ttyS0", 19200); },
         {typeid(UnsupportedPortTypeException), 4099, "Error: MinoSerial is not enabled in this build"}},
        {"openElmosE981", [&] { facade->openElmosE981("/dev/ttyS0"); },
         {typeid(UnsupportedPortTypeException), 4099, transceivers}},
        {"openOnSemiNcn5120", [&] { facade->openOnSemiNcn5120("/dev/ttyS0"); },
         {typeid(UnsupportedPortTypeException), 4099, transceivers}},
        {"openSiemensTpUart2", [&] { facade->openSiemensTpUart2("/dev/ttyS0"); },
         {typeid(UnsupportedPortTypeException), 4099, transceivers}},
    };
    // Runs the whole table twice, first without a port and then with an open mock port. A refused
    // operation must throw before it touches the current port, so isOpen gives the same answer
    // after every row.
    for (const bool open : {false, true})
    {
        if (open)
        {
            ASSERT_EQ(facade->openMock(nullptr), TARVO_OK);
        }
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.name);
            expectOutcome(row.call, row.expected);
            EXPECT_EQ(facade->isOpen(), open);
        }
    }
    EXPECT_EQ(setting.value[0], 1) << "getDataSec wrote the setting";
    // These two return a status where the rows above throw. Neither way reaches the error
    // callback, so a caller that wants a record must run the throwing ones inside a VanticBoundary
    // call.
    EXPECT_EQ(facade->setOwnSeqNumber(nullptr), TARVO_ERROR_NOT_PROVIDED);
    EXPECT_EQ(facade->setDeviceSeqNumber(0x1105, nullptr), TARVO_ERROR_NOT_PROVIDED);
    EXPECT_TRUE(errors.take().empty());
}

TEST(VanticAccessGuards, RefuseAPortInTheWrongStateAndAMissingTelegram)
{
    using tarvo::access::AccessPortException;
    using tarvo::access::PortOpenException;
    const auto closed = std::make_shared<MockPort>();
    const auto open = std::make_shared<MockPort>();
    // Opened directly, without a facade, because the guards look at the port alone.
    open->open();
    const unsigned char telegram[1] = {0x11};
    const Outcome passes;
    const Outcome notClosed{typeid(AccessPortException), 0x1000, "Access Port is not closed"};
    const Outcome notOpen{typeid(PortOpenException), 0x1002, "Access Port is not open"};
    const Outcome nullTelegram{typeid(AccessPortException), 0x1000, "Null Telegram Pointer"};
    const Outcome emptyTelegram{typeid(AccessPortException), 0x1000, "Invalid Telegram Exception"};
    const struct
    {
        const char* name;
        std::function<void()> call;
        // A reference to one of the outcomes above, which must therefore be declared before the
        // table and outlive it.
        const Outcome& expected;
    } rows[]{
        {"throwIfOpen without a port", [] { throwIfOpen(nullptr); }, passes},
        {"throwIfOpen, closed", [&] { throwIfOpen(closed); }, passes},
        {"throwIfOpen, open", [&] { throwIfOpen(open); }, notClosed},
        {"getOpenPort without a port", [] { getOpenPort(nullptr); }, notOpen},
        {"getOpenPort, closed", [&] { getOpenPort(closed); }, notOpen},
        {"getOpenPort, open", [&] { getOpenPort(open); }, passes},
        {"null telegram of length 0", [] { checkTelegramPointer(nullptr, 0); }, nullTelegram},
        {"null telegram", [] { checkTelegramPointer(nullptr, 1); }, nullTelegram},
        {"empty telegram", [&] { checkTelegramPointer(telegram, 0); }, emptyTelegram},
        {"telegram", [&] { checkTelegramPointer(telegram, 1); }, passes},
    };
    // The two port guards treat a missing port differently: throwIfOpen lets it pass like a closed
    // one, while getOpenPort refuses both with the same error. For telegrams the pointer is judged
    // before the length, so null with length 0 is reported as a null pointer and not as an empty
    // telegram.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        expectOutcome(row.call, row.expected);
    }
}

namespace {

/// A KNX USB interface of a maker in the default list behind the fake hiddev calls, with a
/// process-wide list of accepted interfaces that is empty until a facade loads it.
class VanticAccessUsbTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The list has to be emptied before the enumeration. The device is then present but not
        // accepted, and the test can show that creating a facade is what loads the list.
        tarvo::io::usb::UsbVendors::instance().clear();
        fake->addNode("/dev/usb/hiddev0", {0x147B, 0x5120});
        fake->loadCemiInterface();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }
    void TearDown() override
    {
        // The release closes the port while the fake calls are still in place. If a test stops
        // before its create, ap is still 0, which is never a registered handle.
        tarvo_ap_release(ap);
        tarvo::io::usb::UsbVendors::instance().clear();
        tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();
    }

    tarvo::test::ScopedFakeHiddev fake;
    ErrorCallbackRecorder errors;
    int32_t ap = 0;
};

} // namespace

TEST_F(VanticAccessUsbTest, OpensAnInterfaceOfTheDefaultListByItsIndex)
{
    ASSERT_TRUE(tarvo::io::usb::UsbDriverEnumerator::instance().getDeviceInfos().empty())
        << "found before the list was loaded";
    // Creating the facade fills the list of accepted interfaces but the found devices stay as they
    // were, so another enumeration is needed before index 0 leads to a device.
    ap = tarvo_ap_create();
    ASSERT_GT(ap, 0);
    EXPECT_TRUE(tarvo::io::usb::UsbVendors::instance().find(0x147B, 0x5120));
    // What an enumeration of the host does before it opens.
    tarvo::io::usb::UsbDriverEnumerator::instance().enumerate();

    // The streamed text is evaluated when the assertion fails, and then a code has been recorded;
    // on success at(0) would have nothing to read.
    ASSERT_EQ(tarvo_ap_open_usb(ap, 0), TARVO_OK) << errorText(errors.take().at(0));
    EXPECT_EQ(tarvo_ap_is_open(ap), 1);
    const auto port = std::dynamic_pointer_cast<tarvo::access::UsbPort>(VanticAccessHolder::lookup(ap)->getAccessPort());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getUsbIndex(), 0u);
    EXPECT_EQ(port->getUsbVendorId(), 0x147Bu);
    // The number of open descriptors shows whether the device is really held. It must be 1 while
    // open and fall to 0 on a close, also on the one that comes before a failed open.
    EXPECT_EQ(fake->openDescriptors(), 1);

    // No interface at index 1: the open fails and the previous port stays, closed.
    EXPECT_EQ(tarvo_ap_open_usb(ap, 1), TARVO_ERROR_LIBRARY);
    EXPECT_EQ(errors.take(), std::vector<int32_t>{TARVO_ERROR_LIBRARY});
    EXPECT_EQ(errorText(TARVO_ERROR_LIBRARY), "I/O error: Failed to open port");
    EXPECT_EQ(tarvo_ap_is_open(ap), 0);
    EXPECT_EQ(VanticAccessHolder::lookup(ap)->getAccessPort(), port);
    EXPECT_EQ(fake->openDescriptors(), 0);

    // The failed attempt leaves nothing that stands in the way of opening the first interface
    // again.
    EXPECT_EQ(tarvo_ap_open_usb(ap, 0), TARVO_OK);
    EXPECT_EQ(tarvo_ap_close(ap), TARVO_OK);
    EXPECT_EQ(fake->openDescriptors(), 0);
    EXPECT_TRUE(errors.take().empty());
}
