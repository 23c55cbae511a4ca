/*
 * Runs one set of typed tests over two sibling services that broadcast a network parameter write,
 * so that both are held to the same behaviour. A traits type supplies what differs between them:
 * the service code, the value limit, the largest property id and the expected telegrams. The tests
 * set the inputs through a view, by name or as arguments of run, then compare the outcome, the
 * telegrams sent and what the simulated devices recorded. Sent telegrams are counted only after
 * the bus has gone idle. A closing test covers property ids that do not fit their 12-bit field.
 */
#include "BroadcastTesting.h"

#include "support/TelegramBytes.h"

#include "services/NetworkParameterWriteBroadcast.h"
#include "services/ServicesException.h"
#include "services/SystemNetworkParameterWrite.h"

#include <Poco/Types.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

using Write = SimulatedApplicationDevice::ParameterWrite;

/// What the tests expect of each of the twins.
template <class S>
struct Twin;

// In both telegrams the ninth octet is the length, counted from the octet after 03. In Defaults it
// is 05: E4, two octets of object type, one of property id and one of value. Written has two value
// octets, hence 06.
template <>
struct Twin<NetworkParameterWriteBroadcast>
{
    using In = NetworkParameterWriteBroadcast_In;
    static constexpr const char* Label = "NetworkParameterWriteBroadcast";
    static constexpr std::uint16_t Apci = SimulatedApplicationDevice::NetworkParameterWrite;
    // Four counted octets come before the value, so 11 value octets bring the length to 15, the
    // most a standard frame carries.
    static constexpr std::size_t ValueLimit = 11;
    static constexpr Poco::UInt8 LargestPropertyId = 0xFF;
    /// Object type 0, property id 1, value 00, as a system broadcast.
    static constexpr const char* Defaults = "11 00 A0 E0 00 00 00 00 05 03 E4 00 00 01 00";
    /// Object type 0x0013, property id 0x34, value 0A 0B.
    static constexpr const char* Written = "11 00 A0 E0 00 00 00 00 06 03 E4 00 13 34 0A 0B";
};

// The property id takes two octets here and sits in their upper 12 bits: id 1 travels as 00 10 and
// id 0x34 as 03 40.
template <>
struct Twin<SystemNetworkParameterWrite>
{
    using In = SystemNetworkParameterWrite_In;
    static constexpr const char* Label = "SystemNetworkParameterWrite";
    static constexpr std::uint16_t Apci = SimulatedApplicationDevice::SystemNetworkParameterWrite;
    // One less than for the twin, because the wider property id costs an octet: 5 octets before
    // the value plus 10 make the same 15.
    static constexpr std::size_t ValueLimit = 10;
    // Narrower than its 16-bit type, so a larger id can be passed in and has to be refused at run
    // time.
    static constexpr Poco::UInt16 LargestPropertyId = 0x0FFF;
    static constexpr const char* Defaults = "11 00 A0 E0 00 00 00 00 06 01 CA 00 00 00 10 00";
    static constexpr const char* Written = "11 00 A0 E0 00 00 00 00 07 01 CA 00 13 03 40 0A 0B";
};

// The lambda returns by value, so the caller gets a copy of the list and holds no reference into
// the device's state.
std::vector<Write> writesOf(SimulatedApplicationDevice& device)
{
    return device.withState([](State& state) { return state.networkParameterWrites; });
}

// Compares field by field with non-fatal checks, so one mismatch still lets the other fields be
// reported.
void expectWrite(const Write& actual, const Write& expected)
{
    EXPECT_EQ(actual.apci, expected.apci);
    EXPECT_EQ(actual.objectType, expected.objectType);
    EXPECT_EQ(actual.propertyId, expected.propertyId);
    EXPECT_EQ(actual.value, expected.value);
    EXPECT_EQ(actual.systemBroadcast, expected.systemBroadcast);
}

} // namespace

template <class S>
class NetworkParameterWriteServiceTest : public ::testing::Test
{
};

using Twins = ::testing::Types<NetworkParameterWriteBroadcast, SystemNetworkParameterWrite>;
TYPED_TEST_SUITE(NetworkParameterWriteServiceTest, Twins);

// Needs no bench, since inputs can be set and read on a service without a port. The view and
// setProperty work on the same named inputs, so a bad value set by name shows up when the view
// reads it.
TYPED_TEST(NetworkParameterWriteServiceTest, DefaultsAndViews)
{
    using T = Twin<TypeParam>;
    using PropertyId = typename TypeParam::PropertyId;
    TypeParam write;
    EXPECT_EQ(write.getServiceType(), T::Label);
    EXPECT_TRUE(write.isSystemBroadcast());
    EXPECT_EQ(write.getHopCount(), 6u);
    typename T::In in(write);
    EXPECT_EQ(in.getObjectType(), 0);
    EXPECT_EQ(in.getPropertyId(), 1);
    EXPECT_EQ(in.getValue(), Bytes{0x00});
    EXPECT_EQ(write.getProperty("input.PropertyId").type(), typeid(PropertyId));
    EXPECT_EQ(write.getProperty("input.ObjectType").type(), typeid(Poco::UInt16));

    in.setObjectType(0xFFFF);
    in.setPropertyId(T::LargestPropertyId);
    in.setValue({0x01, 0x02});
    EXPECT_EQ(in.getObjectType(), 0xFFFF);
    EXPECT_EQ(in.getPropertyId(), T::LargestPropertyId);
    EXPECT_EQ(in.getValue(), (Bytes{0x01, 0x02}));
    // The int is stored as given, and its range matters only when the view converts it. 70000
    // exceeds both 0xFF and 0xFFFF, so the read fails for either property id type.
    write.setProperty("input.PropertyId", 70000);
    EXPECT_THROW(in.getPropertyId(), Poco::RangeException);
    // Text is not parsed as hex digits: the value input has to hold a byte string.
    write.setProperty("input.Value", std::string("0102"));
    EXPECT_THROW(in.getValue(), Poco::BadCastException);
}

TYPED_TEST(NetworkParameterWriteServiceTest, OutcomesAgainstTheDevices)
{
    using T = Twin<TypeParam>;
    // The message of an invalid input is the name of the input, which lets a case tell which check
    // refused it.
    const Outcome invalidValue{typeid(InvalidInputParameterException), 8197, "input.Value"};
    const Bytes longest(T::ValueLimit, 0x5A);
    const struct
    {
        const char* what;
        std::function<void(ServiceBench&, TypeParam&)> inputs;
        Outcome outcome;
        // Also filled in for the negative confirmation, where run fails although the telegram
        // reached the devices. An apci of 0, left by {}, means that nothing may be sent.
        Write written; // by a success
        const char* telegram = nullptr;
    } cases[] = {
        {"the defaults", nullptr, {}, {T::Apci, 0, 1, {0x00}, true}, T::Defaults},
        {"the longest value and the largest property id",
         [&](ServiceBench&, TypeParam& s) {
             typename T::In in(s);
             in.setObjectType(0xFFFF);
             in.setPropertyId(T::LargestPropertyId);
             in.setValue(longest);
         },
         {}, {T::Apci, 0xFFFF, T::LargestPropertyId, longest, true}},
        {"an ordinary broadcast",
         [](ServiceBench&, TypeParam& s) { s.setSystemBroadcast(false); }, {}, {T::Apci, 0, 1, {0x00}, false}},
        {"a value one octet too long",
         [&](ServiceBench&, TypeParam& s) { typename T::In(s).setValue(Bytes(T::ValueLimit + 1, 0)); },
         invalidValue, {}},
        {"an empty value", [](ServiceBench&, TypeParam& s) { typename T::In(s).setValue({}); }, invalidValue, {}},
        {"a value that is no byte string",
         [](ServiceBench&, TypeParam& s) { s.setProperty("input.Value", std::string("00")); }, invalidValue, {}},
        {"property id 0 is checked before the value",
         [](ServiceBench&, TypeParam& s) {
             // Both inputs are invalid here, so the name in the outcome shows which check came
             // first.
             typename T::In in(s);
             in.setPropertyId(0);
             in.setValue({});
         },
         {typeid(InvalidInputParameterException), 8197, "input.PropertyId"}, {}},
        {"a hop count of 8",
         [](ServiceBench&, TypeParam& s) { s.setHopCount(8); },
         {typeid(InvalidInputParameterException), 8197, "input.hop_count"}, {}},
        {"negative confirmation",
         [](ServiceBench& bench, TypeParam&) { bench.confirmations->negative = true; },
         {typeid(NegativeConfirmException), 8196, ""}, {T::Apci, 0, 1, {0x00}, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ServiceBench bench;
        auto first = bench.addDevice(0x1101);
        auto second = bench.addDevice(0x1102);
        TypeParam write(bench.servicePort);
        if (c.inputs)
            c.inputs(bench, write);

        const auto started = Clock::now();
        expectOutcome(outcomeOf([&] { write.run(); }), c.outcome);
        EXPECT_LT(Clock::now() - started, Milliseconds(900)) << "no answer is awaited";
        // The service keeps the code of its last run: 0 after a success, otherwise the code of the
        // exception thrown.
        EXPECT_EQ(write.getErrorCode(), c.outcome.code);
        const bool sent = c.written.apci != 0;
        ASSERT_TRUE(bench.port->bus.waitIdle(sent ? 1 : 0));
        EXPECT_EQ(bench.broadcastsSent().size(), sent ? 1u : 0u);
        // Both devices must have the write, as a broadcast is addressed to neither of them in
        // particular.
        for (auto& device : {first, second})
        {
            const auto writes = writesOf(*device);
            // Fatal, because writes[0] is read next.
            ASSERT_EQ(writes.size(), sent ? 1u : 0u);
            if (sent)
                expectWrite(writes[0], c.written);
        }
        if (c.telegram)
        {
            EXPECT_EQ(hexText(bench.broadcastsSent().at(0)), c.telegram);
        }
    }
}

TYPED_TEST(NetworkParameterWriteServiceTest, RunWritesItsArgumentsAsInputs)
{
    using T = Twin<TypeParam>;
    using PropertyId = typename TypeParam::PropertyId;
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    TypeParam write(bench.servicePort);
    ASSERT_EQ(outcomeOf([&] { write.run(0x0013, PropertyId(0x34), Bytes{0x0A, 0x0B}); }).code, 0);
    // The overload for a single octet makes a value of length one out of it.
    ASSERT_EQ(outcomeOf([&] { write.run(0x0013, PropertyId(0x34), std::uint8_t(0x0C)); }).code, 0);
    // Arguments of run replace the inputs and stay there afterwards, so the view shows the value
    // of the second call.
    EXPECT_EQ(typename T::In(write).getValue(), Bytes{0x0C});

    ASSERT_TRUE(bench.port->bus.waitIdle(2));
    const auto sent = bench.broadcastsSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(hexText(sent[0]), T::Written);
    const auto writes = writesOf(*device);
    ASSERT_EQ(writes.size(), 2u);
    expectWrite(writes[1], {T::Apci, 0x0013, 0x34, {0x0C}, true});
}

TYPED_TEST(NetworkParameterWriteServiceTest, TimeoutInputHasNoEffect)
{
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    // The confirmation takes 150 ms against a time-out input of 1 ms. Were the input applied to
    // the send, run would fail.
    bench.confirmations->delay = Milliseconds(150);
    TypeParam write(bench.servicePort);
    write.setTimeout(1);
    EXPECT_EQ(outcomeOf([&] { write.run(); }).code, 0);
    EXPECT_EQ(writesOf(*device).size(), 1u);
}

TYPED_TEST(NetworkParameterWriteServiceTest, MadeFromAnotherServiceTakesItsInputs)
{
    using T = Twin<TypeParam>;
    ServiceBench bench;
    auto device = bench.addDevice(0x1101);
    BroadcastService other(bench.servicePort);
    // Inputs are set by name because the general broadcast service is the source here. No property
    // id is set, so the new service has to fall back on its own default of 1.
    other.setProperty("input.Value", Bytes{0x01, 0x02, 0x03});
    other.setProperty("input.ObjectType", Poco::UInt16(0x000B));
    TypeParam write(other);
    // A service made on its own defaults to a system broadcast; the copied input overrides that.
    EXPECT_FALSE(write.isSystemBroadcast()) << "the other's input";
    EXPECT_EQ(write.getServiceType(), T::Label);
    ASSERT_EQ(outcomeOf([&] { write.run(); }).code, 0);
    const auto writes = writesOf(*device);
    ASSERT_EQ(writes.size(), 1u);
    expectWrite(writes[0], {T::Apci, 0x000B, 1, {0x01, 0x02, 0x03}, false});
}

// An id is shifted left by four bits for the telegram: 0x0ABC becomes AB C0. Ids above 0x0FFF must
// be refused before anything is sent, as the shift would drop their top bits.
TEST(SystemNetworkParameterWriteTest, PropertyIdTravelsInTheUpperTwelveBits)
{
    const struct
    {
        Poco::UInt16 propertyId;
        int code;
        const char* telegram;
    } cases[] = {
        {0x0ABC, 0, "11 00 A0 E0 00 00 00 00 06 01 CA 00 00 AB C0 00"},
        {0x1000, 8197, nullptr},
        // Its low 12 bits would write property 1 of every device.
        {0x1001, 8197, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.propertyId);
        ServiceBench bench;
        auto device = bench.addDevice(0x1101);
        SystemNetworkParameterWrite write(bench.servicePort);
        const Outcome outcome = outcomeOf([&] { write.run(0, c.propertyId, std::uint8_t(0)); });
        EXPECT_EQ(outcome.code, c.code);
        ASSERT_TRUE(bench.port->bus.waitIdle(c.telegram ? 1 : 0));
        const auto sent = bench.broadcastsSent();
        ASSERT_EQ(sent.size(), c.telegram ? 1u : 0u);
        if (c.telegram)
        {
            EXPECT_EQ(hexText(sent[0]), c.telegram);
            // The device decodes the id back from the shifted field.
            EXPECT_EQ(writesOf(*device).at(0).propertyId, 0x0ABC);
        }
        else
        {
            EXPECT_EQ(outcome.message, "input.PropertyId");
        }
    }
}
