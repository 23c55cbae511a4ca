/*
 * Checks the property write service against a simulated device, from the input checks through the
 * telegram sent to the comparison of the echoed data. The first test is a table: every run gets a
 * fresh bench and a valid default request, a script then changes the request or the device's
 * behaviour, and the outcome, output data, stored elements and request count are compared. The
 * other two tests pin the octets of one telegram and put foreign answers in front of the device's
 * own. The properties have to be added to the device before a service runs, because the requests
 * address them.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/PropertyValueWrite.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

constexpr std::uint16_t kWrite = SimulatedApplicationDevice::PropertyValueWrite;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyValueResponse;
constexpr std::uint8_t kObject = 2;
constexpr std::uint8_t kTable = 0x35;    // 20 one-octet elements 00, room for 30
constexpr std::uint8_t kReadOnly = 0x36; // one 2-octet element
constexpr std::uint8_t kMasked = 0x37;   // 2-octet elements of which the device keeps FF FE
// Placed in the output before each run of the table. A case that expects it afterwards shows that
// the run ended without writing the output data.
const Bytes kEarlier{0xEE};

void addProperties(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        // Gives the indexes 0 to 2, so that kObject (2) exists before it is used below.
        state.objects.resize(3);
        auto& table = state.objects[kObject].properties[kTable];
        table.maxElements = 30;
        table.elements = Bytes(20, 0);
        auto& readOnly = state.objects[kObject].properties[kReadOnly];
        readOnly.elementSize = 2;
        readOnly.elements = {0x01, 0x02};
        readOnly.writable = false;
        auto& masked = state.objects[kObject].properties[kMasked];
        masked.elementSize = 2;
        masked.elements = {0x00, 0x00};
        // The device keeps only the bits set here: writing 01 03 stores 01 02, since 03 and FE
        // leave 02. This is how a case gets a positive answer whose data differs from the request.
        masked.writeMask = {0xFF, 0xFE};
    });
}

Bytes elementsOf(SimulatedApplicationDevice& device, std::uint8_t id)
{
    // The lambda returns the elements by value, so the caller compares a copy and holds no
    // reference into the device's state.
    return device.withState([id](DeviceState& state) { return state.objects[kObject].properties[id].elements; });
}

// Overwrites all the inputs it takes, so a second call replaces the first request completely. The
// table relies on this: the default request is set first and a script may then set its own. The
// device address is not touched here.
void writing(PropertyValueWrite& write, std::uint8_t id, std::uint8_t count, std::uint16_t start, Bytes data,
             bool verify = true)
{
    PropertyValueWrite_In in(write);
    in.setObjectIndex(kObject);
    in.setPropertyId(id);
    in.setNumberOfElements(count);
    in.setStartIndex(start);
    in.setData(std::move(data));
    in.setVerifyResponseData(verify);
}

Bytes repeated(std::size_t count, std::uint8_t value)
{
    // Round brackets are needed: in braces the two values would be taken as a list of two octets.
    return Bytes(count, value);
}

} // namespace

TEST(PropertyValueWriteTest, OutcomesAgainstTheDevice)
{
    using Script = std::function<void(DeviceBench&, PropertyValueWrite&)>;
    const auto asking = [](std::uint8_t id, std::uint8_t count, std::uint16_t start, Bytes data,
                           bool verify = true) -> Script {
        // Captures copies, because the script is stored in the table and runs after the arguments
        // are gone. The data is copied again on each call, so the same script serves the connected
        // and the connectionless run.
        return [=](DeviceBench&, PropertyValueWrite& write) { writing(write, id, count, start, data, verify); };
    };
    const auto fault = [](std::function<void(Fault&)> change) -> Script {
        // Changes only how the device treats a property write. The request stays the default one,
        // a single octet 00 for element 1 of kTable.
        return [=](DeviceBench& b, PropertyValueWrite&) { b.device->setFault(kWrite, faultWith(change)); };
    };
    const auto invalid = [](std::string message) {
        return Outcome{typeid(InvalidInputParameterException), 8197, std::move(message)};
    };
    const Outcome negative{typeid(NegativeResponseException), 8206};

    const struct
    {
        const char* what;
        Modes modes;
        Script script;
        Outcome outcome;
        Bytes data;   // "output.Data" afterwards
        Bytes stored; // the property's elements afterwards (empty: not looked at)
    } cases[] = {
        {"one element", Modes::Both, asking(kTable, 1, 3, {0x2A}), {}, {0x2A},
         concat({repeated(2, 0), {0x2A}, repeated(17, 0)})},
        {"element 0 sets the current count", Modes::Both, asking(kTable, 1, 0, {0x00, 0x05}), {}, {0x00, 0x05},
         repeated(5, 0)},
        {"10 elements at APDU 15", Modes::Both, asking(kTable, 10, 11, repeated(10, 0x07)), {}, repeated(10, 0x07),
         concat({repeated(10, 0), repeated(10, 0x07)})},
        {"15 elements at APDU 254, the property grows", Modes::Both,
         [&](DeviceBench& b, PropertyValueWrite& write) {
             // Elements 16 to 30 end exactly at the property's maximum of 30, while it holds 20
             // before. The longer APDU is needed because five octets are taken by the second APCI
             // octet, object, property id, count and start index: a length of 15 leaves 10 data
             // octets, too few for these 15.
             asking(kTable, 15, 16, repeated(15, 0x09))(b, write);
             write.setMaxApduLength(254);
         },
         {}, repeated(15, 0x09), concat({repeated(15, 0), repeated(15, 0x09)})},
        {"11 elements at APDU 15", Modes::Both, asking(kTable, 11, 1, repeated(11, 1)),
         invalid("input.NumberOfElements (min=1 max=10)"), kEarlier, {}},
        {"2 elements, 1 octet", Modes::Both, asking(kTable, 2, 1, {0x01}), invalid("input.Data (size min=2 max=10)"),
         kEarlier, {}},
        {"1 element, 11 octets", Modes::Both, asking(kTable, 1, 1, repeated(11, 1)),
         invalid("input.Data (size min=1 max=10)"), kEarlier, {}},
        {"no data", Modes::Both, asking(kTable, 1, 1, {}), invalid("input.Data (size min=1 max=10)"), kEarlier, {}},
        {"property id 0", Modes::Both, asking(0, 1, 1, {0x01}), invalid("input.PropertyId"), kEarlier, {}},
        {"start index 4096", Modes::Both, asking(kTable, 1, 4096, {0x01}), invalid("input.StartIndex"), kEarlier, {}},
        {"read-only property: 0 elements", Modes::Both, asking(kReadOnly, 1, 1, {0x05, 0x06}), negative, {},
         {0x01, 0x02}},
        {"element beyond the maximum", Modes::Both, asking(kTable, 1, 31, {0x01}), negative, {}, {}},
        {"the device's refusal", Modes::Both, fault([](Fault& f) { f.negative = true; }), negative, {},
         repeated(20, 0)},
        {"the device keeps other bits", Modes::Both, asking(kMasked, 1, 1, {0x01, 0x03}),
         {typeid(DeviceErrorException), 8198, "Data mismatch, get: 01 02 expected: 01 03"}, {0x01, 0x02},
         {0x01, 0x02}},
        {"the device keeps other bits, unverified", Modes::Both, asking(kMasked, 1, 1, {0x01, 0x03}, false), {},
         {0x01, 0x02}, {0x01, 0x02}},
        {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }),
         {typeid(ResponseTimeoutException), 8196}, kEarlier, {}},
        {"answer for another object only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
         {typeid(ResponseTimeoutException), 8196}, kEarlier, {}},
    };
    for (const auto& c : cases)
    {
        for (const bool connected : connectedModes(c.modes))
        {
            SCOPED_TRACE(c.what + modeName(connected));
            // A new bench for each mode, so that elements stored or faults set by one run do not
            // reach the next.
            DeviceBench b;
            addProperties(*b.device);
            auto write = b.service<PropertyValueWrite>(connected);
            // The fault cases set no request of their own and depend on this one being valid.
            writing(*write, kTable, 1, 1, {0x00});
            c.script(b, *write);
            PropertyValueWrite_Out(*write).setData(kEarlier);

            expectOutcome(outcomeOf([&] { write->run(); }), c.outcome, *write);
            const PropertyValueWrite_Out out(*write);
            EXPECT_EQ(hexText(out.getData()), hexText(c.data));
            if (c.outcome.code == 8206)
            {
                // A refusal is recognised by an element count of 0, which the service still hands
                // out in its output along with the exception.
                EXPECT_EQ(out.getNumberOfElements(), 0);
            }
            if (!c.stored.empty())
            {
                // The id is read back from the request, because a script may have chosen another
                // property than kTable.
                EXPECT_EQ(hexText(elementsOf(*b.device, PropertyValueWrite_In(*write).getPropertyId())),
                          hexText(c.stored));
            }
            // Code 8197 is a rejected input, found before anything is sent. Each other outcome
            // takes exactly one request, so neither a timeout nor a data mismatch may lead to a
            // repetition.
            EXPECT_EQ(b.device->requests(kWrite), c.outcome.code == 8197 ? 0u : 1u);
        }
    }
}

TEST(PropertyValueWriteTest, TheOneOctetFormSendsOneDataOctet)
{
    DeviceBench b;
    addProperties(*b.device);
    PropertyValueWrite write(b.bench.servicePort);
    // The typed argument selects the form that takes a single octet in place of a byte array.
    write.run(kDevice, kObject, kTable, 1, 1, Poco::UInt8{0x2A}, true);
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // After the length 06 come the APCI 03 D7, the object 02 and the property 35. In 10 01 the
    // upper four bits are the count 1 and the lower twelve the start index 1, which is why a start
    // index of 4096 does not fit.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 06 03 D7 02 35 10 01 2A");
    EXPECT_EQ(hexText(PropertyValueWrite_Out(write).getData()), "2A");
    EXPECT_EQ(PropertyValueWrite_In(write).getData(), Bytes{0x2A});
}

// Each stray differs from the awaited answer in one point: the sender, the object, the property
// id, the start index, or the length, as the last one ends one octet before the start index is
// complete. The service has to go on waiting after each of them until the device's own answer with
// 44 arrives.
TEST(PropertyValueWriteTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    addProperties(*b.device);
    const auto response = [](std::uint8_t object, std::uint8_t id, std::uint8_t start, Bytes data) {
        // 0x10 is the count 1 with the upper four bits of the start index at zero, so one octet is
        // enough for the start.
        return concat({apciOctets(kResponse), Bytes{object, id, 0x10, start}, data});
    };
    // Answers of the right shape with other data would fail the verification if taken.
    b.strays(kWrite, {
                         answerFrom(kBystander, response(kObject, kTable, 0x04, {0xA1})),
                         answerFrom(kDevice, response(kObject + 1, kTable, 0x04, {0xA2})),
                         answerFrom(kDevice, response(kObject, kTable + 1, 0x04, {0xA3})),
                         answerFrom(kDevice, response(kObject, kTable, 0x05, {0xA4})),
                         answerFrom(kDevice, Bytes{0x03, 0xD6, kObject, kTable, 0x10}),
                     });
    auto write = b.service<PropertyValueWrite>(false);
    writing(*write, kTable, 1, 4, {0x44});
    expectOutcome(outcomeOf([&] { write->run(); }), {}, *write);
    EXPECT_EQ(hexText(PropertyValueWrite_Out(*write).getData()), "44");
}
