/*
 * Drives a LocalDeviceManager through a test port whose creators build in-memory implementations,
 * and checks what the manager adds around them: it refuses operations until a protocol is set,
 * swaps the implementation on setProtocol, logs an operation before forwarding it, and holds a
 * lock while it runs. A test therefore calls setProtocol first unless the refusal is its subject.
 * The tests reach the implementation in use through made.last, either to count its recorded calls
 * or to install a hook that throws, re-enters the manager or sleeps inside an operation. The last
 * test uses a plain MockPort instead, to check the default creators.
 */
#include "access/ldm/LocalDeviceManager.h"

#include "access/core/AccessPortException.h"
#include "access/core/MockPort.h"
#include "access/ldm/LocalDeviceManagement.h"
#include "access/ldm/LocalDeviceManagementEmi1.h"
#include "access/ldm/LocalDeviceManagementEmi2.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"

#include "LdmTestSupport.h"
#include "support/LogCapture.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <future>

using namespace tarvo::access;
using tarvo::test::MemoryCreators;
using tarvo::test::MemoryManagement;
using tarvo::test::TestKnxPort;

namespace {

// Member order matters here. C++ builds members from top to bottom and destroys them in reverse,
// so the log capture exists before the port and outlives it, and the creators are ready when the
// port asks for them.
class LocalDeviceManagerTest : public ::testing::Test
{
protected:

    LocalDeviceManager& manager() { return port.getLocalDeviceManager(); }

    tarvo::test::LogCapture log{{"knx.access.LocalDeviceManager"}};
    // Both this reference and the channel pointer below lead into log, so they must stay declared
    // after it.
    Poco::Logger& logger = log.logger();
    tarvo::test::CapturingChannel* channel = &log.channel();
    // The port's initializer calls made.creators(), so this has to be declared before the port.
    MemoryCreators made;
    TestKnxPort port{made.creators()};
};

// Runs f and checks the exact exception type, code and message. E must be named by the caller,
// while F is deduced. An exception unrelated to E is not caught here and fails the test through
// gtest.
template <typename E, typename F>
void expectAccessError(F&& f, int code, const std::string& message)
{
    try
    {
        f();
        // Reached only when f returns normally. The failure is not fatal, so the calling test goes
        // on with its later checks.
        ADD_FAILURE() << "expected " << typeid(E).name();
    }
    catch (const E& e)
    {
        // The handler also accepts classes derived from E. Taking typeid of the caught reference
        // yields the dynamic type, so a subclass fails here.
        EXPECT_EQ(typeid(e), typeid(E));
        EXPECT_EQ(e.code(), code);
        EXPECT_EQ(e.message(), message);
    }
}

// Uses readLayer as the probe for a manager without an implementation. The probe itself logs
// "readLayer" before it is refused, so a test that counts messages must take its snapshot with
// that in mind.
void expectProtocolNotSet(LocalDeviceManager& manager)
{
    expectAccessError<ProtocolNotSetException>([&] { manager.readLayer(); }, 4133,
                                               "Set a valid protocol, before call the local device manager.");
}

} // namespace

TEST_F(LocalDeviceManagerTest, RefusesEveryCallBeforeAProtocolIsSet)
{
    EXPECT_EQ(manager().getManagementImpl(), nullptr);
    expectProtocolNotSet(manager());
    // The call was logged before it was refused.
    const auto messages = channel->messages();
    // Fatal on purpose, because the lines below index the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getText(), "readLayer");
    EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_INFORMATION);
    // The message must carry the place of the log call, so it has to be logged with a file and a
    // line and not as bare text.
    EXPECT_NE(messages[0].getSourceFile(), nullptr);
    EXPECT_GT(messages[0].getSourceLine(), 0);

    EXPECT_THROW(manager().restart(), ProtocolNotSetException);
    EXPECT_THROW(manager().readMaxApduLength(), ProtocolNotSetException);
    EXPECT_THROW(manager().validateManagment(), ProtocolNotSetException);
}

TEST_F(LocalDeviceManagerTest, AnInvalidProtocolDropsTheImplementation)
{
    // Start from a working implementation, so that the null pointer found later proves it was
    // dropped and not merely never made.
    manager().setProtocol(4);
    ASSERT_NE(manager().getManagementImpl(), nullptr);
    channel->clear();

    expectAccessError<UnsupportedProtocolException>([&] { manager().setProtocol(3); }, 4100, ", protocol (3)");
    // The snapshot is taken before expectProtocolNotSet runs, since that helper's readLayer would
    // add a second message.
    const auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].getText(), "setProtocol, invalid protocol (3)");
    EXPECT_EQ(messages[0].getPriority(), Poco::Message::PRIO_CRITICAL);
    EXPECT_EQ(manager().getManagementImpl(), nullptr);
    expectProtocolNotSet(manager());
}

TEST_F(LocalDeviceManagerTest, NoneDropsTheImplementationButEarlierHoldersKeepTheirs)
{
    manager().setProtocol(4);
    // This shared pointer keeps the old implementation alive after the manager lets go of it.
    auto earlier = manager().getManagementImpl();
    // Unlike 3, which throws, 16 is accepted and simply leaves the manager without an
    // implementation.
    manager().setProtocol(16);
    EXPECT_EQ(manager().getManagementImpl(), nullptr);
    expectProtocolNotSet(manager());
    EXPECT_EQ(earlier->readLayer(), 1u);
    EXPECT_EQ(&earlier->getPort(), &port);
}

TEST_F(LocalDeviceManagerTest, EverySetProtocolMakesANewImplementation)
{
    manager().setProtocol(4);
    // Holding the first implementation matters for the comparison: were it freed, the second could
    // be allocated at the same address and look like the same object.
    auto first = manager().getManagementImpl();
    manager().setProtocol(4);
    EXPECT_NE(manager().getManagementImpl(), first);
    manager().setProtocol(1);
    manager().setProtocol(2);
    // made.last is the implementation created most recently, here the one for protocol 2.
    EXPECT_EQ(manager().getManagementImpl(), made.last);
    EXPECT_TRUE(channel->texts().empty()); // successful calls log nothing
}

TEST_F(LocalDeviceManagerTest, ProtocolsWithoutAnImplementationInTheBuildAreRefused)
{
    // This port is given no creators, so protocol 4, which the fixture's port accepts, is refused
    // with the same error as an invalid number.
    TestKnxPort plain;
    expectAccessError<UnsupportedProtocolException>([&] { plain.getLocalDeviceManager().setProtocol(4); }, 4100,
                                                    ", protocol (4)");
    EXPECT_EQ(plain.getLocalDeviceManager().getManagementImpl(), nullptr);
}

// The cases run in order against one implementation and depend on each other: a read expects what
// an earlier write stored, so moving a case can break those after it.
TEST_F(LocalDeviceManagerTest, ForwardsArgumentsResultsAndLogsEveryCall)
{
    manager().setProtocol(4);
    channel->clear();
    LocalDeviceManager& m = manager();
    // These buffers are captured by reference in the cases, so they must be declared before the
    // table and live until the loop ends.
    std::vector<std::uint8_t> bytes;
    std::vector<unsigned short> words;
    std::string text;

    struct Case
    {
        std::function<void()> call;
        // The complete log expected from the call, in order. It must not be empty, because the
        // loop uses its first entry to name the case.
        std::vector<std::string> log;
    };
    // The address formats differ and are pinned as they are: writeIndividualAddress logs 5 as 0x5,
    // while the KnxNetIp variant pads it to 0x0005. Only readManufacturerId logs a second line,
    // after the value has been read.
    const std::vector<Case> cases = {
        {[&] { m.restart(); }, {"restart"}},
        {[&] { EXPECT_EQ(m.writeLayer(1), 1u); }, {"writeLayer (1 = Link Layer)"}},
        {[&] { EXPECT_EQ(m.writeLayer(2), 2u); }, {"writeLayer (2 = Busmon)"}},
        {[&] { EXPECT_EQ(m.readLayer(), 2u); }, {"readLayer"}},
        {[&] { EXPECT_EQ(m.readSupportedLayers(), 0x23u); }, {"readSupportedLayers"}},
        {[&] { EXPECT_EQ(m.readMaskVersion(), 0x07B0u); }, {"readMaskVersion"}},
        {[&] { EXPECT_EQ(m.readMediaTypes(), 0x12u); }, {"readMediaTypes"}},
        {[&] { m.writeIndividualAddress(0x5); }, {"writeIndividualAddress (0x5)"}},
        {[&] { EXPECT_EQ(m.readIndividualAddress(), 0x5u); }, {"readIndividualAddress"}},
        {[&] { m.writePlDomainAddress(0xABCD); }, {"writePlDomainAddress (0xABCD)"}},
        {[&] { EXPECT_EQ(m.readPlDomainAddress(), 0xABCDu); }, {"readPlDomainAddress"}},
        {[&] { m.writeRfDomainAddress({0x00, 0x12, 0xAB, 0x3C, 0x4D, 0x5E}); },
         {"writeRfDomainAddress (00 12 AB 3C 4D 5E)"}},
        {[&] {
             m.readRfDomainAddress(bytes);
             EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x00, 0x12, 0xAB, 0x3C, 0x4D, 0x5E}));
         },
         {"readRfDomainAddress"}},
        {[&] { m.writeSerialNumber({0x00, 0xC5, 0x01, 0x02, 0x03, 0x04}); },
         {"writeSerialNumber (00 C5 01 02 03 04)"}},
        {[&] { m.readSerialNumber(bytes); }, {"readSerialNumber"}},
        {[&] { m.writeErrorFlags(0x1F); }, {"writeErrorFlags (0x1F)"}},
        {[&] { EXPECT_EQ(m.readErrorFlags(), 0x1Fu); }, {"readErrorFlags"}},
        {[&] { m.writeAddressTableLength(12); }, {"writeAddressTableLength (12)"}},
        {[&] { EXPECT_EQ(m.readAddressTableLength(), 12u); }, {"readAddressTableLength"}},
        {[&] { m.writeIndividualAddressKnxNetIp(0x1101); }, {"writeIndividualAddressKnxNetIp (0x1101)"}},
        {[&] { m.writeIndividualAddressKnxNetIp(0x5); }, {"writeIndividualAddressKnxNetIp (0x0005)"}},
        {[&] { EXPECT_EQ(m.readIndividualAddressKnxNetIp(), 0x5); }, {"readIndividualAddressKnxNetIp"}},
        {[&] { m.writeAdditionalIndividualAddresses({0x1102, 0x1103}); }, {"writeAdditionalIndividualAddresses"}},
        {[&] { m.writeAdditionalIndividualAddress(2, 0x5); },
         {"writeAdditionalIndividualAddress(index=2, address=0x0005)"}},
        {[&] {
             m.readAdditionalIndividualAddresses(words);
             // The list written two cases earlier held 0x1102 and 0x1103 at index 0 and 1, so the
             // write to index 2 extended it by a third entry.
             EXPECT_EQ(words, (std::vector<unsigned short>{0x1102, 0x1103, 0x0005}));
         },
         {"readAdditionalIndividualAddresses"}},
        {[&] { m.readMacAddress(bytes); }, {"readMacAddress"}},
        {[&] { m.writeDeviceName("line coupler"); }, {"writeDeviceName (line coupler)"}},
        {[&] {
             m.readDeviceName(text);
             EXPECT_EQ(text, "line coupler");
         },
         {"readDeviceName"}},
        {[&] { m.writeProgrammingMode(true); }, {"writeProgrammingMode (true)"}},
        {[&] { EXPECT_TRUE(m.readProgrammingMode()); }, {"readProgrammingMode"}},
        {[&] { m.writeProgrammingMode(false); }, {"writeProgrammingMode (false)"}},
        {[&] { m.writeManufacturerId(0x00FA); }, {"writeManufacturerId (0x00FA)"}},
        {[&] { EXPECT_EQ(m.readManufacturerId(), 0x00FA); }, {"readManufacturerId", "... readManufacturerId done"}},
        {[&] { EXPECT_EQ(m.readMaxApduLength(), 15); }, {"readMaxApduLength"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.log.front());
        // Clearing before each call lets the whole log be compared, which also catches extra
        // messages.
        channel->clear();
        c.call();
        EXPECT_EQ(channel->texts(), c.log);
    }
    // With 34 cases the implementation must have recorded 32 calls.
    EXPECT_EQ(made.last->calls.size(), cases.size() - 2); // restart and readMaxApduLength keep the base
}

TEST_F(LocalDeviceManagerTest, NothingIsLoggedBelowInformation)
{
    manager().setProtocol(4);
    // Poco gives less urgent priorities higher numbers and drops those above the logger's level,
    // so information messages no longer pass.
    logger.setLevel(Poco::Message::PRIO_WARNING);
    channel->clear();
    manager().writeIndividualAddress(0x1101);
    manager().readManufacturerId();
    EXPECT_TRUE(channel->texts().empty());
}

TEST_F(LocalDeviceManagerTest, FailuresPassUnchangedAndReleaseTheLock)
{
    manager().setProtocol(4);
    // The hook receives the name of each operation and throws for one only, so the readLayer call
    // further down still works.
    made.last->hook = [](const char* operation) {
        if (std::string(operation) == "readSerialNumber")
            throw UnsupportedLocalDeviceMgmtPropertyException("Serial Number is not supported in EMI1");
    };
    std::vector<std::uint8_t> serial;
    expectAccessError<UnsupportedLocalDeviceMgmtPropertyException>([&] { manager().readSerialNumber(serial); }, 4103,
                                                                   "Serial Number is not supported in EMI1");
    // The implementation stays, and another thread gets the lock.
    auto other = std::async(std::launch::async, [&] { return manager().readLayer(); });
    // The probe has to come from another thread. The lock can be taken again by the thread that
    // owns it, so a call from this thread would succeed even if the exception had left it locked.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(other.get(), 1u);
}

TEST_F(LocalDeviceManagerTest, AnImplementationMayAskTheManagerAgainOnTheSameThread)
{
    // An operation that needs the mask version while no value is cached reads it through
    // the manager while the manager's call is still running.
    manager().setProtocol(2);
    // Starts at 0, which differs from the expected mask version, so a hook that never ran is
    // noticed.
    unsigned int maskSeen = 0;
    made.last->hook = [&](const char* operation) {
        if (std::string(operation) == "writeAddressTableLength")
            maskSeen = manager().readMaskVersion();
    };
    auto done = std::async(std::launch::async, [&] { manager().writeAddressTableLength(3); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the manager deadlocked";
    // Rethrows anything the worker threw, and makes its write to maskSeen visible before the check
    // below.
    done.get();
    EXPECT_EQ(maskSeen, 0x07B0u);
    EXPECT_EQ(manager().readAddressTableLength(), 3u);
}

// The hook runs inside the implementation, where the manager's lock should be held. It counts the
// threads present at that moment; two overlapping calls would make the counter reach 2.
TEST_F(LocalDeviceManagerTest, CallsFromSeveralThreadsRunOneAtATime)
{
    manager().setProtocol(4);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    made.last->hook = [&](const char*) {
        const int now = ++inside;
        most = std::max(most.load(), now);
        // Staying inside for a while gives the other threads time to enter if the lock did not
        // keep them out.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        --inside;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                manager().readIndividualAddress();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(most.load(), 1);
    // Four threads with five reads each; no call may be lost.
    EXPECT_EQ(made.last->calls.size(), 20u);
}

TEST(LocalDeviceManagerDefaults, AKnxPortGetsTheImplementationOfEachProtocol)
{
    MockPort port;
    LocalDeviceManager& manager = port.getLocalDeviceManager();
    manager.setProtocol(1);
    // The cast gives null both for a missing implementation and for one of another class, so one
    // check covers both.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<LocalDeviceManagementEmi1>(manager.getManagementImpl()));
    manager.setProtocol(2);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<LocalDeviceManagementEmi2>(manager.getManagementImpl()));
    manager.setProtocol(4);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<LocalDeviceManagementEmiC>(manager.getManagementImpl()));
    // The keys are compared in iteration order. 16 is absent, in line with it being the protocol
    // that leaves no implementation.
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 4}), [] {
        std::vector<unsigned int> keys;
        for (const auto& entry : LocalDeviceManager::defaultCreators())
            keys.push_back(entry.first);
        return keys;
    }());
}
