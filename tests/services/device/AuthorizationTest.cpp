/*
 * Tests the two services that deal with access keys, AuthorizeRequest and KeyWrite, against a
 * simulated device. The device keeps a key for each level and the level granted at present;
 * authorizing looks up the key and sets that level, and writing a key is allowed or refused by it.
 * The tables run their rows through forEachCase with a new bench each time, so no key or level
 * carries over. Other tests fix the octets on the wire, the passing over of foreign or incomplete
 * answers, and the absence of keys from the log.
 */
#include "services/device/DeviceServiceBench.h"

#include "support/LogCapture.h"

#include "services/ServicesException.h"
#include "services/device/AuthorizeRequest.h"
#include "services/device/KeyWrite.h"

#include <gtest/gtest.h>

#include <array>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace authorization_test {

namespace {

constexpr std::uint16_t kAuthorize = SimulatedApplicationDevice::AuthorizeRequest;
constexpr std::uint16_t kKeyWrite = SimulatedApplicationDevice::KeyWrite;
constexpr Poco::UInt32 kLevel1Key = 0x12345678;
constexpr Poco::UInt32 kNewKey = 0x11223344;
// Put into the output level before a run. If it is still there afterwards, the service did not
// write the output; no row expects it as an answered level.
constexpr Poco::UInt8 kEarlier = 0xEE;

/// Keys for levels 1 and 2.
void addKeys(SimulatedApplicationDevice& device)
{
    // Octets are stored most significant first, so the level 1 entry is kLevel1Key as it appears
    // on the wire.
    device.withState([](DeviceState& state) {
        state.keys[1] = {0x12, 0x34, 0x56, 0x78};
        state.keys[2] = {0xCA, 0xFE, 0x00, 0x02};
    });
}

std::uint8_t grantedLevel(SimulatedApplicationDevice& device)
{
    return device.withState([](DeviceState& state) { return state.accessLevel; });
}

// Sets the level directly in the device, so the KeyWrite tables do not depend on AuthorizeRequest
// working.
void grant(SimulatedApplicationDevice& device, std::uint8_t level)
{
    device.withState([level](DeviceState& state) { state.accessLevel = level; });
}

} // namespace

TEST(AuthorizeRequestTest, OutcomesAgainstTheDevice)
{
    const struct
    {
        const char* what;
        Modes modes;
        Poco::UInt32 key;
        Fault fault;
        Outcome outcome;
        // A key the device does not know is no error: the run succeeds with level 15. Even 0xFF is
        // handed on as a level, unlike in KeyWrite, where it means refusal. After a timeout the
        // earlier value stays.
        Poco::UInt8 level; // "output.Level" afterwards
    } cases[] = {
        {"the key of level 1", Modes::Both, kLevel1Key, {}, {}, 1},
        {"the key of level 2", Modes::Both, 0xCAFE0002, {}, {}, 2},
        {"an unknown key: the free level", Modes::Both, 0x01020304, {}, {}, 15},
        {"level 0xFF is reported too", Modes::Both, kLevel1Key, faultWith([](Fault& f) { f.negative = true; }), {},
         0xFF},
        {"silent device", Modes::Connectionless, kLevel1Key, faultWith([](Fault& f) { f.silent = true; }),
         {typeid(ResponseTimeoutException), 8196}, kEarlier},
        {"answer from another address only", Modes::Connectionless, kLevel1Key,
         faultWith([](Fault& f) { f.sender = kBystander; }), {typeid(ResponseTimeoutException), 8196}, kEarlier},
    };
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addKeys(*b.device);
        b.device->setFault(kAuthorize, c.fault);
        auto authorize = b.service<AuthorizeRequest>(connected);
        AuthorizeRequest_Out(*authorize).setLevel(kEarlier);

        expectOutcome(outcomeOf([&] { authorize->run(kDevice, c.key); }), c.outcome, *authorize);
        EXPECT_EQ(AuthorizeRequest_Out(*authorize).getLevel(), c.level);
        // Holds for the timeout rows too: the service does not repeat an unanswered request.
        EXPECT_EQ(b.device->requests(kAuthorize), 1u);
    });
}

TEST(AuthorizeRequestTest, TheKeyFollowsAReservedOctet)
{
    DeviceBench b;
    addKeys(*b.device);
    AuthorizeRequest authorize(b.bench.servicePort);
    authorize.run(kDevice, kLevel1Key);
    EXPECT_EQ(grantedLevel(*b.device), 1);
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // After the service code 03 D1 comes a zero octet, then the key with its most significant
    // octet first.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 06 03 D1 00 12 34 56 78");
}

TEST(AuthorizeRequestTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    addKeys(*b.device);
    // The first stray is complete but comes from the bystander and would give level 0; the second
    // comes from the device but lacks the level octet. Level 1 at the end proves that neither was
    // taken.
    b.strays(kAuthorize, {answerFrom(kBystander, {0x03, 0xD2, 0x00}), answerFrom(kDevice, {0x03, 0xD2})});
    auto authorize = b.service<AuthorizeRequest>(false);
    expectOutcome(outcomeOf([&] { authorize->run(kDevice, kLevel1Key); }), {}, *authorize);
    EXPECT_EQ(AuthorizeRequest_Out(*authorize).getLevel(), 1);
}

TEST(KeyWriteTest, OutcomesAgainstTheDevice)
{
    const struct
    {
        const char* what;
        Modes modes;
        std::uint8_t granted;
        Poco::UInt8 level;
        Fault fault;
        Outcome outcome;
        Poco::UInt8 answered; // "output.Level" afterwards
        // Whether the device holds the new key afterwards, which can differ from the outcome. When
        // the answer comes from a wrong address or names level 4 instead of 3, run throws although
        // the key has been written, so a failed run does not prove that the old key is still
        // valid.
        bool stored;
    } cases[] = {
        {"level 3 after level 1 was granted", Modes::Both, 1, 3, {}, {}, 3, true},
        {"the granted level itself", Modes::Both, 1, 1, {}, {}, 1, true},
        {"a more privileged level: refused", Modes::Both, 1, 0, {}, {typeid(NegativeResponseException), 8206}, 0xFF,
         false},
        {"nothing granted: refused", Modes::Both, 15, 3, {}, {typeid(NegativeResponseException), 8206}, 0xFF, false},
        {"the device's refusal", Modes::Both, 1, 3, faultWith([](Fault& f) { f.negative = true; }),
         {typeid(NegativeResponseException), 8206}, 0xFF, false},
        {"another level answered", Modes::Both, 1, 3, faultWith([](Fault& f) { f.otherObject = true; }),
         {typeid(DeviceErrorException), 8198, "Access level mismatch"}, 4, true},
        {"silent device", Modes::Connectionless, 1, 3, faultWith([](Fault& f) { f.silent = true; }),
         {typeid(ResponseTimeoutException), 8196}, kEarlier, false},
        {"answer from another address only", Modes::Connectionless, 1, 3,
         faultWith([](Fault& f) { f.sender = kBystander; }), {typeid(ResponseTimeoutException), 8196}, kEarlier,
         true},
    };
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addKeys(*b.device);
        // A lower number is more privileged: with level 1 granted, keys of levels 1 and 3 may be
        // written, but not that of level 0.
        grant(*b.device, c.granted);
        b.device->setFault(kKeyWrite, c.fault);
        auto write = b.service<KeyWrite>(connected);
        KeyWrite_Out(*write).setLevel(kEarlier);

        expectOutcome(outcomeOf([&] { write->run(kDevice, c.level, kNewKey); }), c.outcome, *write);
        EXPECT_EQ(KeyWrite_Out(*write).getLevel(), c.answered);
        // A level without an entry counts as not stored. Level 1 starts with another key from
        // addKeys, so its row proves that an existing key is replaced.
        const bool stored = b.device->withState([&](DeviceState& state) {
            const auto key = state.keys.find(c.level);
            return key != state.keys.end() && key->second == std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44};
        });
        EXPECT_EQ(stored, c.stored);
    });
}

TEST(KeyWriteTest, TheKeyFollowsTheLevel)
{
    DeviceBench b;
    // Level 0 permits writing any level used here, so no authorization has to come first.
    grant(*b.device, 0);
    KeyWrite write(b.bench.servicePort);
    write.run(kDevice, 3, kNewKey);
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // The level, 03, stands where an authorize request has its zero octet.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 06 03 D3 03 11 22 33 44");
}

TEST(KeyWriteTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    grant(*b.device, 0);
    // The bystander's stray carries 0xFF, which would end the run with a negative response if it
    // were taken; the device's own stray has no level octet.
    b.strays(kKeyWrite, {answerFrom(kBystander, {0x03, 0xD4, 0xFF}), answerFrom(kDevice, {0x03, 0xD4})});
    auto write = b.service<KeyWrite>(false);
    expectOutcome(outcomeOf([&] { write->run(kDevice, 2, kNewKey); }), {}, *write);
    EXPECT_EQ(KeyWrite_Out(*write).getLevel(), 2);
}

// Keys travel on the bus in the clear, as the application layer has them; no log line of the
// library shows them, at any level.
TEST(KeyWriteTest, KeysReachTheBusButNoLog)
{
    const std::initializer_list<std::string> loggers{
        "knx.services.ServicePort", "knx.kernel.LinkLayer",  "knx.kernel.TransportLayer",
        "knx.kernel.ProtocolStack", "knx.access.KnxPort",    "tarvo.connector.Connector",
        "tarvo.connector.QueueConnector", "tarvo.connector.PacketTrace", "tarvo.stack.AbstractStack"};
    for (const bool connected : {false, true})
    {
        SCOPED_TRACE(modeName(connected));
        DeviceBench b;
        addKeys(*b.device);
        // Set up before the services run and at the most detailed priority, so that trace output
        // is searched as well.
        LogCapture log(loggers, Poco::Message::PRIO_TRACE);
        auto authorize = b.service<AuthorizeRequest>(connected);
        authorize->run(kDevice, kLevel1Key);
        auto write = b.service<KeyWrite>(connected);
        // Permitted because the authorization just before granted level 1.
        write->run(kDevice, 2, kNewKey);

        // Guards the search below, which would pass on an empty log without proving anything.
        EXPECT_GE(log.count("Sending request"), 2u) << "the requests are logged";
        for (const std::string& text : log.texts())
        {
            // Each key is looked for as spaced hexadecimal, as plain hexadecimal and as decimal:
            // 305419896 is 0x12345678 and 287454020 is 0x11223344.
            for (const char* key : {"12 34 56 78", "12345678", "11 22 33 44", "11223344", "305419896", "287454020"})
                EXPECT_EQ(text.find(key), std::string::npos) << text;
        }
        std::string bus;
        for (const Bytes& telegram : b.bench.sentTo(kDevice))
            bus += hexText(telegram) + "\n";
        // The search starts at the second APDU octet, because in connected mode the first one also
        // carries transport control bits and differs from 03.
        EXPECT_NE(bus.find("D1 00 12 34 56 78"), std::string::npos) << bus;
        EXPECT_NE(bus.find("D3 02 11 22 33 44"), std::string::npos) << bus;
    }
}

} // namespace authorization_test
