/*
 * Checks how a property description is requested from a simulated device, matched with its answer
 * and unpacked into the service's outputs. The outcome table fills the outputs with recognisable
 * values before a run and compares them afterwards, which shows which failures still write outputs
 * and which leave them alone. The other two tests use hand-built answers: one fixes the bit layout
 * in both directions, the other has unrelated answers passed over. The expected values repeat what
 * addProperties sets up, so a change there has to be carried into kTable and the rows.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/ExtendedPropertyDescriptionRead.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace extended_property_description_read_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::PropertyExtDescriptionRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyExtDescriptionResponse;
constexpr std::uint16_t kType = 0x0011;
constexpr std::uint16_t kInstance = 2; // the second object of kType

/// The second object of kType: property 0x00B at index 0 (read-only, type 0x04, 1 element,
/// levels 3/0, DPT 12.001), property 0x135 at index 1 (writable, type 0x0A, 300 elements,
/// levels 3/1, DPT 0x0102.0x0304), property 0xFFF at index 2 (a maximum of 0 elements: the
/// device's "no such property").
void addProperties(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        state.objects.resize(3);
        // Objects 1 and 2 share the type, and only the instance tells them apart. Instances count
        // from 1 within a type, so objects[2] is instance 2.
        state.objects[1].type = kType;
        state.objects[2].type = kType;
        auto& properties = state.objects[2].properties;
        auto& serial = properties[0x00B];
        // Members not set here keep their defaults, and the rows rely on these: one element and
        // read level 3 for this property, writable with levels 3/3 for 0xFFF.
        serial.type = 0x04;
        serial.writable = false;
        serial.writeLevel = 0;
        serial.mainDpt = 12;
        serial.subDpt = 1;
        auto& table = properties[0x135];
        table.type = 0x0A;
        table.maxElements = 300;
        table.writeLevel = 1;
        table.mainDpt = 0x0102;
        table.subDpt = 0x0304;
        properties[0xFFF].maxElements = 0;
    });
}

// The service's nine outputs as one value. Rows fill it by position, so reordering the members
// silently changes what they expect.
struct Description
{
    std::uint16_t propertyId;
    std::uint16_t propertyIndex;
    std::uint16_t mainDpt;
    std::uint16_t subDpt;
    bool writeEnabled;
    std::uint8_t pdt;
    std::uint16_t maxElements;
    std::uint8_t readLevel;
    std::uint8_t writeLevel;
};

// Stands for the output of an earlier run. The values fit the width of their fields, for example
// 0xEEE in 12 bits and 15 in a nibble, and apart from the write flag they differ from what the
// device reports.
const Description kEarlier{0xEEE, 0xEEE, 0xEEEE, 0xEEEE, true, 0x3F, 0xEEEE, 15, 15};
const Description kTable{0x135, 1, 0x0102, 0x0304, true, 0x0A, 300, 3, 1};

// Writes through the wrapper into the service itself, so the values are still there when `out` is
// gone.
void setDescription(ExtendedPropertyDescriptionRead& read, const Description& d)
{
    ExtendedPropertyDescriptionRead_Out out(read);
    out.setPropertyId(d.propertyId);
    out.setPropertyIndex(d.propertyIndex);
    out.setMainDPT(d.mainDpt);
    out.setSubDPT(d.subDpt);
    out.setWriteEnabled(d.writeEnabled);
    out.setPDT(d.pdt);
    out.setMaxNumberOfElements(d.maxElements);
    out.setReadLevel(d.readLevel);
    out.setWriteLevel(d.writeLevel);
}

// Compares field by field, so a failure names the getter that differs and the remaining fields are
// still checked.
void expectDescription(ExtendedPropertyDescriptionRead& read, const Description& want)
{
    const ExtendedPropertyDescriptionRead_Out out(read);
    EXPECT_EQ(out.getPropertyId(), want.propertyId);
    EXPECT_EQ(out.getPropertyIndex(), want.propertyIndex);
    EXPECT_EQ(out.getMainDPT(), want.mainDpt);
    EXPECT_EQ(out.getSubDPT(), want.subDpt);
    EXPECT_EQ(out.getWriteEnabled(), want.writeEnabled);
    EXPECT_EQ(out.getPDT(), want.pdt);
    EXPECT_EQ(out.getMaxNumberOfElements(), want.maxElements);
    EXPECT_EQ(out.getReadLevel(), want.readLevel);
    EXPECT_EQ(out.getWriteLevel(), want.writeLevel);
}

/// An answer: object, property id and index, then the 8 octets of the description (by default
/// a maximum of 0 elements, which fails a run that takes it).
Bytes description(std::uint16_t type, std::uint16_t instance, std::uint16_t id, std::uint16_t index,
                  const Bytes& field = Bytes(8, 0))
{
    // Instance and id take 12 bits each and share the fourth octet: instance 0xABC with id 0x135
    // gives AB C1 35. Both must stay below 4096, or the id's upper bits would run into the
    // instance's nibble. The index has two octets to itself.
    const Bytes at{static_cast<std::uint8_t>(type >> 8),
                   static_cast<std::uint8_t>(type & 0xFF),
                   static_cast<std::uint8_t>(instance >> 4),
                   static_cast<std::uint8_t>(((instance & 0x0F) << 4) | (id >> 8)),
                   static_cast<std::uint8_t>(id & 0xFF),
                   static_cast<std::uint8_t>(index >> 8),
                   static_cast<std::uint8_t>(index & 0xFF)};
    // 2 + 7 + 8 = 17 octets, so an answer cut to 16 lacks just the last one, which holds the two
    // levels.
    return concat({apciOctets(kResponse), at, field});
}

// 4095 is the largest value of a 12-bit field.
Outcome tooLarge(const std::string& key)
{
    return invalid("ExtendedPropertyDescriptionRead: " + key + " (max=4095)");
}

} // namespace

TEST(ExtendedPropertyDescriptionReadTest, OutcomesAgainstTheDevice)
{
    const Outcome negative{typeid(NegativeResponseException), 8206};
    const Outcome silent{typeid(ResponseTimeoutException), 8196};
    // After a refusal the outputs hold the id and index of the answer and zeros elsewhere.
    const auto none = [](std::uint16_t id, std::uint16_t index) {
        return Description{id, index, 0, 0, false, 0, 0, 0, 0};
    };
    // A nonzero id selects the property and the index asked is ignored: asking for 0x00B with
    // index 7 returns index 0. With id 0 the index selects. Limits are checked in the order
    // instance, id, index, and the first one broken is reported. Negative answers still overwrite
    // the outputs, so the row for 0xFFF expects its levels 3/3 despite the exception, while
    // rejected inputs and timeouts keep kEarlier.
    const struct
    {
        std::string what;
        Modes modes;
        std::uint16_t instance;
        std::uint16_t propertyId;
        std::uint16_t propertyIndex;
        Fault fault;
        Outcome outcome;
        Description description; // afterwards
    } cases[] = {
        {"by id", Modes::Both, kInstance, 0x135, 0, {}, {}, kTable},
        {"by id, another index asked", Modes::Both, kInstance, 0x00B, 7, {}, {}, {0x00B, 0, 12, 1, false, 4, 1, 3, 0}},
        {"by index", Modes::Both, kInstance, 0, 1, {}, {}, kTable},
        {"no such property id", Modes::Both, kInstance, 0x200, 0, {}, negative, none(0x200, 0)},
        {"no such index", Modes::Both, kInstance, 0, 9, {}, negative, none(0, 9)},
        {"a maximum of 0 elements", Modes::Both, kInstance, 0xFFF, 0, {}, negative,
         {0xFFF, 2, 0, 0, true, 0, 0, 3, 3}},
        {"the device's refusal", Modes::Both, kInstance, 0x135, 0, faultWith([](Fault& f) { f.negative = true; }),
         negative, none(0x135, 1)},
        {"instance, id and index 4095 pass, the device has no such object", Modes::Both, 4095, 4095, 4095, {},
         negative, none(4095, 4095)},
        {"instance 4096", Modes::Connectionless, 4096, 0x135, 0, {}, tooLarge("input.ObjectInstance"), kEarlier},
        {"property id 4096", Modes::Connectionless, kInstance, 4096, 0, {}, tooLarge("input.PropertyId"), kEarlier},
        {"property index 4096", Modes::Connectionless, kInstance, 0, 4096, {}, tooLarge("input.PropertyIndex"),
         kEarlier},
        {"all three 4096: the instance first", Modes::Connectionless, 4096, 4096, 4096, {},
         tooLarge("input.ObjectInstance"), kEarlier},
        {"id and index 4096: the id first", Modes::Connectionless, kInstance, 4096, 4096, {},
         tooLarge("input.PropertyId"), kEarlier},
        {"silent device", Modes::Connectionless, kInstance, 0x135, 0, faultWith([](Fault& f) { f.silent = true; }),
         silent, kEarlier},
        {"answer for another instance only", Modes::Connectionless, kInstance, 0x135, 0,
         faultWith([](Fault& f) { f.otherObject = true; }), silent, kEarlier},
        {"answer cut short only", Modes::Connectionless, kInstance, 0x135, 0,
         faultWith([](Fault& f) { f.truncate = 16; }), silent, kEarlier},
        {"answer from another address only", Modes::Connectionless, kInstance, 0x135, 0,
         faultWith([](Fault& f) { f.sender = kBystander; }), silent, kEarlier},
    };
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addProperties(*b.device);
        b.device->setFault(kRead, c.fault);
        auto read = b.service<ExtendedPropertyDescriptionRead>(connected);
        // Has to precede the run; otherwise untouched outputs could not be told from ones written
        // as zero.
        setDescription(*read, kEarlier);

        expectOutcome(
            outcomeOf([&] { read->run(kDevice, kType, c.instance, c.propertyId, c.propertyIndex); }), c.outcome,
            *read);
        expectDescription(*read, c.description);
        // 8197 is the code of rejected inputs, for which nothing may reach the device. Any other
        // outcome, a timeout included, goes with exactly one request, so a repeated request would
        // fail here.
        EXPECT_EQ(b.device->requests(kRead), c.outcome.code == 8197 ? 0u : 1u);
    });
}

// Bit 6 of octet 13 belongs to no field; the 12-bit instance, id and index share octets 5 and 7.
TEST(ExtendedPropertyDescriptionReadTest, TheFieldsOnTheWire)
{
    DeviceBench b;
    // The octet 0xC5 is 1100 0101: bit 7 makes the property writable and the low six bits give
    // type 5. 0x0010 is the maximum of 16 elements, and 0x31 holds read level 3 and write level 1.
    b.answerInstead(kRead, description(kType, 0xABC, 0x135, 0xDEF, {0x00, 0x07, 0x00, 0x01, 0xC5, 0x00, 0x10, 0x31}));
    auto read = b.service<ExtendedPropertyDescriptionRead>(false);
    expectOutcome(outcomeOf([&] { read->run(kDevice, kType, 0xABC, 0, 0xDEF); }), {}, *read);
    expectDescription(*read, {0x135, 0xDEF, 7, 1, true, 5, 16, 3, 1});
    // The request carries id 0, hence C0 00 after AB; the id 0x135 expected above can come only
    // from the answer.
    EXPECT_EQ(sentToDevice(b), std::vector<std::string>{"11 00 B0 60 00 00 11 05 08 01 D2 00 11 AB C0 00 0D EF"});
}

TEST(ExtendedPropertyDescriptionReadTest, WaitsPastDescriptionsOfOtherObjectsAndProperties)
{
    // The same description the device gives for 0x135: 0x8A is the write bit with type 0x0A, and
    // 0x012C is 300. The cut answer built from it is therefore wrong in nothing but its length.
    const Bytes tableField{0x01, 0x02, 0x03, 0x04, 0x8A, 0x01, 0x2C, 0x31};
    const auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const struct
    {
        const char* what;
        std::uint16_t propertyId;
        std::uint16_t propertyIndex;
        // Each answer differs from the wanted one in a single respect. When asked by id, the index
        // is not compared, since the device's own answer has index 1 where 0 was asked; when asked
        // by index, it is the index that must agree.
        std::vector<Bytes> strays;
    } cases[] = {
        {"by id",
         0x135,
         0,
         {answerFrom(kBystander, description(kType, kInstance, 0x135, 1)),
          answerFrom(kDevice, description(kType + 1, kInstance, 0x135, 1)),
          answerFrom(kDevice, description(kType, kInstance + 1, 0x135, 1)),
          answerFrom(kDevice, description(kType, kInstance, 0x136, 1)),
          answerFrom(kDevice, cut(description(kType, kInstance, 0x135, 1, tableField), 16))}},
        {"by index",
         0,
         1,
         {answerFrom(kBystander, description(kType, kInstance, 0x135, 1)),
          answerFrom(kDevice, description(kType, kInstance, 0x135, 2))}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        addProperties(*b.device);
        b.strays(kRead, c.strays);
        auto read = b.service<ExtendedPropertyDescriptionRead>(false);
        expectOutcome(outcomeOf([&] { read->run(kDevice, kType, kInstance, c.propertyId, c.propertyIndex); }), {},
                      *read);
        expectDescription(*read, kTable);
    }
}

} // namespace extended_property_description_read_test
