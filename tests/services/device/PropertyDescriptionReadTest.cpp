/*
 * Runs the property description service against a simulated device and compares both the way a run
 * ends and the output fields it leaves behind. A bench supplies the device, a fault or a canned
 * answer is set before the run, and expectDescription() then reads the outputs back through the
 * service's output view. The outcome table fills the outputs with known values first, so that a
 * timeout, which leaves them alone, can be told from a refusal, which overwrites them. The other
 * tests check the bit layout of the answer and put stray answers in the way.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/PropertyDescriptionRead.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace property_description_read_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::PropertyDescriptionRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyDescriptionResponse;
constexpr std::uint8_t kObject = 1;

/// Object 1: property 11 at index 0 (read-only, type 0x04, 1 element, levels 3/0), property 0x35
/// at index 1 (writable, type 0x0A, 16 elements, levels 3/1), property 0x36 at index 2 (no
/// elements at all: the device's "no such property").
void addProperties(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        // Object 1 can be indexed only once the list holds two objects, 0 and 1.
        state.objects.resize(2);
        // The ids are added in ascending order, 11, 0x35, 0x36, which agrees with the indices 0, 1
        // and 2 that the cases expect.
        auto& properties = state.objects[kObject].properties;
        auto& serial = properties[11];
        serial.type = 0x04;
        serial.writable = false;
        serial.writeLevel = 0;
        auto& table = properties[0x35];
        table.type = 0x0A;
        table.maxElements = 16;
        table.readLevel = 3;
        table.writeLevel = 1;
        // The other fields keep the device's defaults, so the refusal of this property still
        // reports it as writable with levels 3/3.
        properties[0x36].maxElements = 0;
    });
}

// The rows initialise this by position, so a change in member order silently changes what they
// mean.
struct Description
{
    std::uint8_t propertyId;
    std::uint8_t propertyIndex;
    bool writeEnabled;
    std::uint8_t type;
    std::uint16_t maxElements;
    std::uint8_t readLevel;
    std::uint8_t writeLevel;
};

void expectDescription(PropertyDescriptionRead& read, const Description& want)
{
    // The view holds no values of its own: what one view sets on a service, another view of that
    // service reads back.
    const PropertyDescriptionRead_Out out(read);
    EXPECT_EQ(out.getObjectIndex(), kObject);
    EXPECT_EQ(out.getPropertyId(), want.propertyId);
    EXPECT_EQ(out.getPropertyIndex(), want.propertyIndex);
    EXPECT_EQ(out.getWriteEnabled(), want.writeEnabled);
    EXPECT_EQ(out.getType(), want.type);
    EXPECT_EQ(out.getMaxNumberOfElements(), want.maxElements);
    EXPECT_EQ(out.getReadLevel(), want.readLevel);
    EXPECT_EQ(out.getWriteLevel(), want.writeLevel);
}

// The default field encodes property 0x35: 0x8A is the write flag 0x80 plus type 0x0A, 0x0010 is
// 16 elements, and 0x31 is read level 3 and write level 1. With two APCI octets and three for
// object, id and index, a complete answer has nine octets.
Bytes description(std::uint8_t object, std::uint8_t id, std::uint8_t index, Bytes field = {0x8A, 0x00, 0x10, 0x31})
{
    return concat({apciOctets(kResponse), Bytes{object, id, index}, field});
}

} // namespace

TEST(PropertyDescriptionReadTest, OutcomesAgainstTheDevice)
{
    const Outcome negative{typeid(NegativeResponseException), 8206};
    const Outcome silent{typeid(ResponseTimeoutException), 8196};
    // None of the expected answers has these values, so finding them after a timeout shows that
    // the outputs were not touched.
    const Description earlier{0xEE, 0xEE, true, 0x3F, 0xFFF, 15, 15};
    const struct
    {
        const char* what;
        Modes modes;
        std::uint8_t propertyId;
        std::uint8_t propertyIndex;
        Fault fault;
        Outcome outcome;
        // A property id other than 0 decides the lookup and the index asked is ignored: id 11 with
        // index 7 reports index 0. With id 0 the index decides.
        Description description; // afterwards
    } cases[] = {
        {"by id", Modes::Both, 0x35, 0, {}, {}, {0x35, 1, true, 0x0A, 16, 3, 1}},
        {"by id, another index asked", Modes::Both, 11, 7, {}, {}, {11, 0, false, 0x04, 1, 3, 0}},
        {"by index", Modes::Both, 0, 1, {}, {}, {0x35, 1, true, 0x0A, 16, 3, 1}},
        {"no such property id", Modes::Both, 0x40, 0, {}, negative, {0x40, 0, false, 0, 0, 0, 0}},
        {"no such index", Modes::Both, 0, 9, {}, negative, {0, 9, false, 0, 0, 0, 0}},
        {"a maximum of 0 elements", Modes::Both, 0x36, 0, {}, negative, {0x36, 2, true, 0, 0, 3, 3}},
        {"the device's refusal", Modes::Both, 0x35, 0, faultWith([](Fault& f) { f.negative = true; }), negative,
         {0x35, 1, false, 0, 0, 0, 0}},
        {"silent device", Modes::Connectionless, 0x35, 0, faultWith([](Fault& f) { f.silent = true; }), silent,
         earlier},
        {"answer for another object only", Modes::Connectionless, 0x35, 0,
         faultWith([](Fault& f) { f.otherObject = true; }), silent, earlier},
        {"answer cut short only", Modes::Connectionless, 0x35, 0, faultWith([](Fault& f) { f.truncate = 8; }),
         silent, earlier},
    };
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addProperties(*b.device);
        b.device->setFault(kRead, c.fault);
        auto read = b.service<PropertyDescriptionRead>(connected);
        PropertyDescriptionRead_Out out(*read);
        // Set to the object asked for, because expectDescription() compares the object index in
        // the timeout rows too, where the run writes nothing.
        out.setObjectIndex(kObject);
        out.setPropertyId(earlier.propertyId);
        out.setPropertyIndex(earlier.propertyIndex);
        out.setWriteEnabled(earlier.writeEnabled);
        out.setType(earlier.type);
        out.setMaxNumberOfElements(earlier.maxElements);
        out.setReadLevel(earlier.readLevel);
        out.setWriteLevel(earlier.writeLevel);

        expectOutcome(outcomeOf([&] { read->run(kDevice, kObject, c.propertyId, c.propertyIndex); }), c.outcome,
                      *read);
        expectDescription(*read, c.description);
        // One request even when the run times out: the service does not ask again.
        EXPECT_EQ(b.device->requests(kRead), 1u);
    });
}

TEST(PropertyDescriptionReadTest, TheDescriptionFieldIsDecoded)
{
    DeviceBench b;
    // The bench's device gets no properties here, so the values can come only from this answer.
    // Its index 4 differs from the 0 in the request and must be reported as received.
    b.answerInstead(kRead, description(kObject, 0x35, 4));
    auto read = b.service<PropertyDescriptionRead>(false);
    expectOutcome(outcomeOf([&] { read->run(kDevice, kObject, 0x35, 0); }), {}, *read);
    expectDescription(*read, {0x35, 4, true, 0x0A, 16, 3, 1});
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // The length octet 04 counts D8 01 35 00: the second APCI octet, object, property id and
    // index.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 04 03 D8 01 35 00");
}

TEST(PropertyDescriptionReadTest, WaitsPastDescriptionsOfOtherObjectsAndProperties)
{
    const struct
    {
        const char* what;
        std::uint8_t propertyId;
        std::uint8_t propertyIndex;
        // Each stray differs from the wanted answer in one respect: sender, object, property id or
        // index, or a missing description field.
        std::vector<Bytes> strays;
    } cases[] = {
        {"by id", 0x35, 0,
         {answerFrom(kBystander, description(kObject, 0x35, 1)), answerFrom(kDevice, description(kObject + 1, 0x35, 1)),
          answerFrom(kDevice, description(kObject, 0x34, 1)), answerFrom(kDevice, Bytes{0x03, 0xD9, kObject, 0x35, 1})}},
        {"by index", 0, 1,
         {answerFrom(kBystander, description(kObject, 0x35, 1)), answerFrom(kDevice, description(kObject + 1, 0x35, 1)),
          answerFrom(kDevice, description(kObject, 0x35, 2))}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        addProperties(*b.device);
        b.strays(kRead, c.strays);
        auto read = b.service<PropertyDescriptionRead>(false);
        expectOutcome(outcomeOf([&] { read->run(kDevice, kObject, c.propertyId, c.propertyIndex); }), {}, *read);
        expectDescription(*read, {0x35, 1, true, 0x0A, 16, 3, 1});
    }
}

} // namespace property_description_read_test
