/*
 * Exercises what the management base provides: validators that read a value back and compare it,
 * and waits that pick a telegram out of the port's receive queue. No bus is involved; telegrams
 * written as hex text are routed straight into the port, and the values read back come from an
 * in-memory management object. The waits take telegrams in order of arrival and drop those that do
 * not match, so the tests also check what is left in the queue. Time limits are measured to show
 * that no wait gives up early.
 */
#include "access/ldm/LinkLayerManagement.h"
#include "access/ldm/LocalDeviceManagement.h"

#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/TransportPacket.h"

#include "LdmTestSupport.h"
#include "support/TelegramBytes.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tarvo::access;
using tarvo::test::hex;
using tarvo::test::MemoryManagement;
using tarvo::test::TestKnxPort;

namespace {

// The steady clock is unaffected by changes of the system time. The cast cuts fractions off, so
// 79.9 ms counts as 79 and fails a check for at least 80.
long elapsedMs(std::chrono::steady_clock::time_point start)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

// GoogleTest builds a new fixture for each test, so no telegram is carried over from one to the
// next. The port is declared first because management is constructed with it and has to be
// destroyed before it.
class LocalDeviceManagementTest : public ::testing::Test
{
protected:
    void receive(const std::string& bytes) { port.routeRx(std::make_shared<KnxPacket>(hex(bytes))); }

    TestKnxPort port;
    MemoryManagement management{port};
};

// A validator and a value that passes and one that fails it.
struct ValidatorCase
{
    const char* what;
    // The string is the message the validator must throw with when the values differ.
    std::function<void(MemoryManagement&, const std::string&)> passes;
    std::function<void(MemoryManagement&, const std::string&)> fails;
};

} // namespace

TEST_F(LocalDeviceManagementTest, BaseOperations)
{
    EXPECT_EQ(&management.getPort(), &port);
    EXPECT_NO_THROW(management.restart());
    EXPECT_EQ(management.readMaxApduLength(), 15);
    // Neither operation above may reach the recorded device accesses: the base restart does
    // nothing there, and 15 is a fixed answer.
    EXPECT_TRUE(management.calls.empty());
}

TEST_F(LocalDeviceManagementTest, ValidatorsCompareWhatIsReadBack)
{
    using M = MemoryManagement;
    // The passing values match what the in-memory object starts with. Some failing values test the
    // width of the comparison: 0x11101 cut to 16 bits would be 0x1101, and 0x10000 would be 0, so
    // both would pass if they were narrowed first. Others differ merely in length, such as five
    // octets against six or a trailing blank.
    const std::vector<ValidatorCase> cases = {
        {"layer", [](M& m, auto& t) { m.validateLayer(1, t); }, [](M& m, auto& t) { m.validateLayer(2, t); }},
        {"individual address", [](M& m, auto& t) { m.validateIndividualAddress(0x1101, t); },
         [](M& m, auto& t) { m.validateIndividualAddress(0x11101, t); }},
        {"PL domain address", [](M& m, auto& t) { m.validatePlDomainAddress(0, t); },
         [](M& m, auto& t) { m.validatePlDomainAddress(1, t); }},
        {"error flags", [](M& m, auto& t) { m.validateErrorFlags(0, t); },
         [](M& m, auto& t) { m.validateErrorFlags(0x80, t); }},
        {"KNXnet/IP address, above 16 bits", [](M& m, auto& t) { m.validateIndividualAddressKnxNetIp(0, t); },
         [](M& m, auto& t) { m.validateIndividualAddressKnxNetIp(0x10000, t); }},
        {"address table length", [](M& m, auto& t) { m.validateAddressTableLength(0, t); },
         [](M& m, auto& t) { m.validateAddressTableLength(4, t); }},
        {"manufacturer id", [](M& m, auto& t) { m.validateManufacturerId(0x00C5, t); },
         [](M& m, auto& t) { m.validateManufacturerId(0x00C6, t); }},
        {"RF domain address", [](M& m, auto& t) { m.validateRfDomainAddress({0, 0, 0, 0, 0, 1}, t); },
         [](M& m, auto& t) { m.validateRfDomainAddress({0, 0, 0, 0, 1}, t); }},
        {"serial number", [](M& m, auto& t) { m.validateSerialNumber({0, 0xC5, 0, 0, 0, 1}, t); },
         [](M& m, auto& t) { m.validateSerialNumber({0, 0xC5, 0, 0, 0, 2}, t); }},
        {"additional addresses", [](M& m, auto& t) { m.validateAdditionalIndividualAddresses({}, t); },
         [](M& m, auto& t) { m.validateAdditionalIndividualAddresses({0x1102}, t); }},
        {"device name, trailing blank", [](M& m, auto& t) { m.validateDeviceName("interface", t); },
         [](M& m, auto& t) { m.validateDeviceName("interface ", t); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_NO_THROW(c.passes(management, "not written"));
        try
        {
            c.fails(management, "Value was not written");
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
            // where FAIL would leave the test.
            ADD_FAILURE() << "the read-back difference went unnoticed";
        }
        catch (const WriteLocalDeviceMgmtException& e)
        {
            EXPECT_EQ(e.code(), 4104);
            EXPECT_EQ(e.message(), "Value was not written");
        }
    }
}

TEST_F(LocalDeviceManagementTest, ValidatorsPassReadFailuresOn)
{
    // The hook makes the read-back itself fail. The validators must let that exception through
    // unchanged, so that a caller can tell a value that could not be read from one that differs.
    management.hook = [](const char*) { throw Poco::TimeoutException("no answer"); };
    EXPECT_THROW(management.validateLayer(1, "x"), Poco::TimeoutException);
    EXPECT_THROW(management.validateDeviceName("x", "x"), Poco::TimeoutException);
}

TEST_F(LocalDeviceManagementTest, GenericWaitReturnsTheNextKnxTelegramOrNothing)
{
    // A packet of another type is queued first and must be skipped, not returned.
    port.routeRx(std::make_shared<TransportPacket>(hex("06 10")));
    receive("29 00");
    auto packet = management.waitForTelegram(200);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer(), hex("29 00"));

    const auto start = std::chrono::steady_clock::now();
    // Without a pattern, a time-out yields a null pointer; the pattern wait throws instead.
    EXPECT_EQ(management.waitForTelegram(80), nullptr);
    EXPECT_GE(elapsedMs(start), 80);
}

TEST_F(LocalDeviceManagementTest, PatternWaitMatchesBytesAtTheOffset)
{
    // The arguments below are pattern, pattern length, offset and time-out. A match needs AB 07 in
    // bytes 2 and 3, counted from 0, so the same pair at byte 0 or byte 5 does not count.
    const std::uint8_t expected[] = {0xAB, 0x07};
    receive("FC 00 00 01"); // too short
    receive("AB 00 00 01 00 AB 07");
    receive("AB 07");       // right bytes, wrong place
    receive("00 00 AB 07"); // the match
    receive("00 00 AB 07"); // stays queued
    auto packet = management.waitForTelegram(expected, 2, 2, 500);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer(), hex("00 00 AB 07"));
    // The telegrams ahead of the match are gone for good; the one behind it is still there for the
    // next wait.
    EXPECT_EQ(port.rxQueueSize(), 1u);
}

TEST_F(LocalDeviceManagementTest, PatternWaitWithoutBytesNeedsOnlyTheLength)
{
    receive("01 02 03 04 05 06 07 08 09");
    receive("01 02 03 04 05 06 07 08 09 0A");
    // With no pattern the offset acts as a minimum length: 9 bytes are passed over and 10 are
    // enough.
    auto packet = management.waitForTelegram(nullptr, 0, 10, 500);
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer().size(), 10u);
}

TEST_F(LocalDeviceManagementTest, PatternWaitTakesTelegramsThatArriveWhileItWaits)
{
    const std::uint8_t expected[] = {0xF5};
    // The telegrams arrive from a second thread at least 20 ms apart, so the match comes after 80
    // ms or more. The wait has to carry on through three mismatches within its single time-out.
    std::thread sender([this] {
        for (const char* t : {"F6 00", "F6 01", "F6 02", "F5 00"})
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            receive(t);
        }
    });
    auto packet = management.waitForTelegram(expected, 1, 0, 2000);
    // The join comes before the assertions because ASSERT_NE returns on failure, and destroying a
    // thread that is still joinable terminates the program.
    sender.join();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->getBuffer(), hex("F5 00"));
    EXPECT_EQ(port.rxQueueSize(), 0u);
}

TEST_F(LocalDeviceManagementTest, PatternWaitTimesOutNoEarlierThanItsTimeout)
{
    const std::uint8_t expected[] = {0x01, 0x02};
    // Offset 9 plus two pattern bytes needs 11 bytes. The last byte here equals the first pattern
    // byte, so a wait that skipped the length check would read past the end of the buffer.
    receive("00 00 00 00 00 00 00 00 00 01"); // 10 bytes: bytes 9 and 10 never exist
    const auto start = std::chrono::steady_clock::now();
    try
    {
        management.waitForTelegram(expected, 2, 9, 120);
        ADD_FAILURE() << "expected a time-out";
    }
    catch (const TelegramTimeoutException& e)
    {
        EXPECT_EQ(e.code(), 4119);
        // This general wait does not know which service is awaited, so its message stays empty.
        EXPECT_EQ(e.message(), "");
    }
    EXPECT_GE(elapsedMs(start), 120);
    EXPECT_LT(elapsedMs(start), 2000);
    // The telegram that did not match was taken off the queue even though the wait failed.
    EXPECT_EQ(port.rxQueueSize(), 0u);
}

TEST_F(LocalDeviceManagementTest, LinkLayerConfirmationWaits)
{
    // An indication first is consumed; a negative confirmation ends the wait.
    receive("29 00 BC E0 11 01 09 01 01 00 81");
    // 0xBD differs from 0xBC in the lowest bit, which marks the confirmation as negative. The wait
    // still returns normally, so the absence of an exception shows that a confirmation came, not
    // that sending succeeded.
    receive("2E 00 BD E0 11 01 09 01 01 00 81");
    EXPECT_NO_THROW(LinkLayerManagement::wait_L_Data_Con(port, 500));
    EXPECT_EQ(port.rxQueueSize(), 0u);

    // Here the data confirmation (0x2E) is the telegram to be passed over, since the raw wait
    // looks for 0x2F.
    receive("2E 00 BC E0 11 01 09 01 01 00 81");
    receive("2F 01 02");
    EXPECT_NO_THROW(LinkLayerManagement::wait_L_Raw_Con(port, 500));
    EXPECT_EQ(port.rxQueueSize(), 0u);

    // The lone 0x2F is no data confirmation, and the first wait drops it, so both waits run into
    // their time-out.
    receive("2F");
    EXPECT_THROW(LinkLayerManagement::wait_L_Data_Con(port, 50), Poco::TimeoutException);
    EXPECT_THROW(LinkLayerManagement::wait_L_Raw_Con(port, 50), Poco::TimeoutException);
}
