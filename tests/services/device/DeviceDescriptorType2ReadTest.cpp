/*
 * Tests how DeviceDescriptorType2Read asks a device for descriptor type 2 and splits the answer
 * into twelve outputs. Each table row prepares the device through a script, fills the outputs with
 * marker values, runs the service and compares all twelve at once. A failed run must therefore
 * leave every output as it was, not just report the right error.
 */
#include "services/device/MemoryBench.h"

#include "services/ServicesException.h"
#include "services/device/DeviceDescriptorType2Read.h"

#include <gtest/gtest.h>

#include <array>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace device_descriptor_type2_read_test {

namespace {

using S = DeviceDescriptorType2Read;
constexpr std::uint16_t kRead = SimulatedApplicationDevice::DeviceDescriptorRead;

/// The twelve outputs in key order: manufacturer, application id and version, management
/// profile, then count and code of channels A to D.
using Fields = std::array<unsigned int, 12>;

// Marker values as wide as their outputs, 0xEE for 8 bits and 0xEEEE for 16, so they survive the
// casts in setFields and compare equal if the run wrote nothing.
const Fields kEarlierFields{0xEEEE, 0xEEEE, 0xEE, 0xEE, 0xEE, 0xEEEE, 0xEE, 0xEEEE, 0xEE, 0xEEEE, 0xEE, 0xEEEE};

Fields fieldsOf(S& service)
{
    const DeviceDescriptorType2Read_Out out(service);
    return {out.getManufacturer(), out.getApplicationId(), out.getApplicationVersion(), out.getManagementProfile(),
            out.getChannelCountA(), out.getChannelCodeA(), out.getChannelCountB(), out.getChannelCodeB(),
            out.getChannelCountC(), out.getChannelCodeC(), out.getChannelCountD(), out.getChannelCodeD()};
}

// Uses the same order as fieldsOf; a change of order in one has to be made in the other and in the
// expected rows.
void setFields(S& service, const Fields& f)
{
    DeviceDescriptorType2Read_Out out(service);
    out.setManufacturer(static_cast<Poco::UInt16>(f[0]));
    out.setApplicationId(static_cast<Poco::UInt16>(f[1]));
    out.setApplicationVersion(static_cast<Poco::UInt8>(f[2]));
    out.setManagementProfile(static_cast<Poco::UInt8>(f[3]));
    out.setChannelCountA(static_cast<Poco::UInt8>(f[4]));
    out.setChannelCodeA(static_cast<Poco::UInt16>(f[5]));
    out.setChannelCountB(static_cast<Poco::UInt8>(f[6]));
    out.setChannelCodeB(static_cast<Poco::UInt16>(f[7]));
    out.setChannelCountC(static_cast<Poco::UInt8>(f[8]));
    out.setChannelCodeC(static_cast<Poco::UInt16>(f[9]));
    out.setChannelCountD(static_cast<Poco::UInt8>(f[10]));
    out.setChannelCodeD(static_cast<Poco::UInt16>(f[11]));
}

// The descriptor is captured by value because the script runs long after this function has
// returned.
Script<S> holding(Bytes descriptor)
{
    return [=](DeviceBench& b, S&) { b.device->withState([&](DeviceState& s) { s.descriptors[2] = descriptor; }); };
}

Script<S> readFault(std::function<void(Fault&)> change)
{
    return faultOn<S>(kRead, std::move(change));
}

// Fourteen octets, the least the service accepts: 01 02 manufacturer, 12 34 application, 05
// version, then 40, whose upper half gives profile 4. Four channel infos of two octets follow. In
// 20 05 the top three bits hold 1, which means a count of 2, and the lower thirteen bits give code
// 5.
const Bytes kDescriptor = hex("01 02 12 34 05 40 20 05 00 00 00 00 00 00");

struct Case
{
    std::string what;
    Modes modes;
    Script<S> script;
    Outcome outcome;
    // The outputs expected after the run, for failures as well as successes.
    Fields fields;
};

} // namespace

TEST(DeviceDescriptorType2ReadTest, OutcomesAgainstTheDevice)
{
    const Outcome invalidDescriptor{typeid(DeviceErrorException), 8198, "DeviceDescriptor is invalid"};
    // A channel count is the top three bits plus one: 0001 gives 1, E000 gives 8 and 3FFF gives 2
    // with code 0x1FFF. An info of 0000 is the exception and gives count 0. The truncated answers
    // keep 2 octets of service code plus 13 or no descriptor octets, both below the required 14.
    const std::vector<Case> cases{
        {"manufacturer, application, profile 4, channel A 2 of code 5", Modes::Both, holding(kDescriptor), {},
         {0x0102, 0x1234, 5, 4, 2, 5, 0, 0, 0, 0, 0, 0}},
        {"channel infos 0001, E000, 3FFF, FFFF", Modes::Both,
         holding(hex("00 83 00 01 02 F0 00 01 E0 00 3F FF FF FF")), {},
         {0x0083, 0x0001, 2, 15, 1, 1, 8, 0, 2, 0x1FFF, 8, 0x1FFF}},
        {"16 octets: the last two ignored", Modes::Both, holding(concat({kDescriptor, hex("AA BB")})), {},
         {0x0102, 0x1234, 5, 4, 2, 5, 0, 0, 0, 0, 0, 0}},
        {"descriptor type 0x3F", Modes::Both, readFault([](Fault& f) { f.negative = true; }),
         {typeid(NegativeResponseException), 8206, "Get DeviceDescriptorType::Error"}, kEarlierFields},
        {"descriptor type 0", Modes::Both, readFault([](Fault& f) { f.otherObject = true; }),
         {typeid(DeviceErrorException), 8198, "DeviceDescriptorType mismatch"}, kEarlierFields},
        {"13 octets", Modes::Both, readFault([](Fault& f) { f.truncate = 2 + 13; }), invalidDescriptor,
         kEarlierFields},
        {"no descriptor octet", Modes::Both, readFault([](Fault& f) { f.truncate = 2; }), invalidDescriptor,
         kEarlierFields},
        {"answered by another device only", Modes::Connectionless,
         readFault([](Fault& f) { f.sender = kBystander; }), kSilent, kEarlierFields},
        {"silent device", Modes::Connectionless, readFault([](Fault& f) { f.silent = true; }), kSilent,
         kEarlierFields},
    };
    forEachCase(cases, [](const Case& c, bool connected) {
        DeviceBench b;
        auto service = b.service<S>(connected);
        c.script(b, *service);
        // Has to come before run, or the rows that fail could not show that the outputs were left
        // alone.
        setFields(*service, kEarlierFields);

        expectOutcome(outcomeOf([&] { service->run(kDevice); }), c.outcome, *service);
        EXPECT_EQ(fieldsOf(*service), c.fields);
        const auto sent = sentServices(b);
        // Protects front() on an empty list. The fatal check leaves only this lambda, so the
        // remaining cases still run.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), "03 02") << "descriptor type 2 asked";
    });
}

TEST(DeviceDescriptorType2ReadTest, AddressZeroIsRefusedBeforeSending)
{
    DeviceBench b;
    auto service = b.service<S>(false);
    // The zero passed to run replaces the valid address that the bench had set on the service.
    expectOutcome(outcomeOf([&] { service->run(0); }), invalid("input.IndividualAddress"), *service);
    EXPECT_TRUE(b.bench.sentRequests().empty());
}

} // namespace device_descriptor_type2_read_test
