/*
 * Checks reading property values from a simulated device: the limits on the inputs, the request on
 * the wire, the choice of the matching answer and the outputs left after success and failure. The
 * main table gives each row a script that adjusts a freshly built bench and service after default
 * inputs are set, then runs the service and compares outcome, data and request counts. Elements of
 * the main property hold their own index as value, so the data returned shows which elements were
 * read. Further tests cover stray answers, inputs changed from a second thread during the wait,
 * and a bench in direct mode.
 */
#include "services/device/DeviceServiceBench.h"

#include "services/ServicesException.h"
#include "services/device/PropertyValueRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::PropertyValueRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyValueResponse;
constexpr std::uint8_t kObject = 1;
constexpr std::uint8_t kTable = 0x35;    // 20 one-octet elements 01 .. 14, room for 30
constexpr std::uint8_t kReadOnly = 0x36; // two 2-octet elements
// Put into the output before a run; still there afterwards if the run ended without taking an
// answer.
const Bytes kEarlier{0xEE};

// Both ends are included: counting(3, 12) gives the ten octets 03 to 0C. An empty result comes
// back when first is above last.
Bytes counting(std::uint8_t first, std::uint8_t last)
{
    Bytes bytes;
    // The counter is wider than an octet, since an 8-bit one would wrap from 255 to 0 and never
    // pass a last value of 255.
    for (unsigned int b = first; b <= last; ++b)
        bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
}

void addProperties(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        state.objects.resize(2);
        auto& table = state.objects[kObject].properties[kTable];
        table.maxElements = 30;
        // Element n holds the value n, so a read of 3 elements from 18 must give 12 13 14 in
        // hexadecimal.
        table.elements = counting(1, 20);
        auto& readOnly = state.objects[kObject].properties[kReadOnly];
        readOnly.elementSize = 2;
        readOnly.maxElements = 2;
        readOnly.elements = {0x01, 0x02, 0x03, 0x04};
        readOnly.writable = false;
    });
}

void ask(PropertyValueRead& read, std::uint8_t propertyId, std::uint8_t count, std::uint16_t start)
{
    // Writes through a view into the service itself; inputs not named here, such as the address
    // and the APDU length, keep what they had.
    PropertyValueRead_In in(read);
    in.setObjectIndex(kObject);
    in.setPropertyId(propertyId);
    in.setNumberOfElements(count);
    in.setStartIndex(start);
}

} // namespace

TEST(PropertyValueReadTest, OutcomesAgainstTheDevice)
{
    using Script = std::function<void(DeviceBench&, PropertyValueRead&)>;
    const auto asking = [](std::uint8_t id, std::uint8_t count, std::uint16_t start) -> Script {
        // The captures are copies because the script runs long after the parameters of the
        // enclosing lambda are gone.
        return [=](DeviceBench&, PropertyValueRead& read) { ask(read, id, count, start); };
    };
    const auto apdu = [](unsigned short length) -> Script {
        return [=](DeviceBench&, PropertyValueRead& read) { read.setMaxApduLength(length); };
    };
    // Needed where a row changes the APDU length as well as the request; the scripts run in the
    // order given.
    const auto both = [](Script first, Script second) -> Script {
        return [=](DeviceBench& b, PropertyValueRead& read) {
            first(b, read);
            second(b, read);
        };
    };
    const auto fault = [](std::function<void(Fault&)> change) -> Script {
        return [=](DeviceBench& b, PropertyValueRead&) { b.device->setFault(kRead, faultWith(change)); };
    };
    const Outcome invalid{typeid(InvalidInputParameterException), 8197};
    const auto invalidWith = [&](std::string message) {
        Outcome outcome = invalid;
        // Works on a copy, so the shared outcome stays without a message for the next row.
        outcome.message = std::move(message);
        return outcome;
    };
    const Outcome negative{typeid(NegativeResponseException), 8206};
    const Outcome silent{typeid(ResponseTimeoutException), 8196};

    // The element limit follows from the answer: five octets of its counted length are taken
    // before the data, so APDU 15 leaves 10 one-octet elements. At APDU 254 the four-bit count
    // field caps it at 15. The start index has twelve bits, hence 4095 is still sent and 4096 is
    // rejected.
    const struct
    {
        const char* what;
        Modes modes;
        Script script;
        Outcome outcome;
        // Three results are possible: the elements read, nothing after a negative answer, or
        // kEarlier when the input was rejected or no matching answer came.
        Bytes data; // "output.Data" afterwards
    } cases[] = {
        {"one element", Modes::Both, asking(kTable, 1, 1), {}, {0x01}},
        {"element 0 is the current count", Modes::Both, asking(kTable, 1, 0), {}, {0x00, 0x14}},
        {"two-octet elements", Modes::Both, asking(kReadOnly, 2, 1), {}, {0x01, 0x02, 0x03, 0x04}},
        {"10 elements at APDU 15", Modes::Both, asking(kTable, 10, 3), {}, counting(3, 12)},
        {"11 elements at APDU 15", Modes::Both, asking(kTable, 11, 1),
         invalidWith("input.NumberOfElements (min=1 max=10)"), kEarlier},
        {"0 elements", Modes::Both, asking(kTable, 0, 1), invalidWith("input.NumberOfElements (min=1 max=10)"),
         kEarlier},
        {"15 elements at APDU 254", Modes::Both, both(apdu(254), asking(kTable, 15, 6)), {}, counting(6, 20)},
        {"16 elements at APDU 254", Modes::Both, both(apdu(254), asking(kTable, 16, 1)),
         invalidWith("input.NumberOfElements (min=1 max=15)"), kEarlier},
        {"property id 0", Modes::Both, asking(0, 1, 1), invalidWith("input.PropertyId"), kEarlier},
        {"start index 4096", Modes::Both, asking(kTable, 1, 4096), invalidWith("input.StartIndex"), kEarlier},
        {"start index 4095 passes, the device has none", Modes::Both, asking(kTable, 1, 4095), negative, {}},
        {"address 0", Modes::Both, [](DeviceBench&, PropertyValueRead& read) { read.setIndividualAddress(0); },
         invalidWith("input.IndividualAddress"), kEarlier},
        {"APDU 14", Modes::Both, apdu(14), invalidWith("input.MaxApduLength (valid range = 15 - 254)"), kEarlier},
        {"APDU 255", Modes::Both, apdu(255), invalidWith("input.MaxApduLength (valid range = 15 - 254)"), kEarlier},
        {"no such property: 0 elements", Modes::Both, asking(0x40, 1, 1), negative, {}},
        {"beyond the last element", Modes::Both, asking(kTable, 2, 20), negative, {}},
        {"the device's refusal", Modes::Both, fault([](Fault& f) { f.negative = true; }), negative, {}},
        {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }), silent, kEarlier},
        {"answer for another object only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
         silent, kEarlier},
        {"answer cut short only", Modes::Connectionless, fault([](Fault& f) { f.truncate = 5; }), silent,
         kEarlier},
        {"answer from another address only", Modes::Connectionless,
         fault([](Fault& f) { f.sender = kBystander; }), silent, kEarlier},
        {"answer twice", Modes::Connectionless, fault([](Fault& f) { f.copies = 2; }), {}, {0x01}},
    };
    for (const auto& c : cases)
    {
        for (const bool connected : connectedModes(c.modes))
        {
            SCOPED_TRACE(c.what + modeName(connected));
            DeviceBench b;
            addProperties(*b.device);
            auto read = b.service<PropertyValueRead>(connected);
            // Must come before the script, which may replace these inputs. Rows that only set a
            // fault or an APDU length run with them unchanged.
            ask(*read, kTable, 1, 1);
            c.script(b, *read);
            // Set last before the run, so that whatever the output holds afterwards can be judged
            // against it.
            PropertyValueRead_Out(*read).setData(kEarlier);

            expectOutcome(outcomeOf([&] { read->run(); }), c.outcome, *read);
            const PropertyValueRead_Out out(*read);
            EXPECT_EQ(hexText(out.getData()), hexText(c.data));
            // Success and a negative response both mean that an answer was taken, so the remaining
            // outputs are compared in these two cases alone.
            if (c.outcome.code == 0 || c.outcome.code == 8206)
            {
                const PropertyValueRead_In in(*read);
                // A negative answer carries a count of 0, whatever number was asked for.
                EXPECT_EQ(out.getNumberOfElements(), c.outcome.code == 0 ? in.getNumberOfElements() : 0);
                EXPECT_EQ(out.getObjectIndex(), kObject);
                EXPECT_EQ(out.getPropertyId(), in.getPropertyId());
                EXPECT_EQ(out.getStartIndex(), in.getStartIndex());
            }
            // Code 8197 is raised before anything is sent. In the other rows one request goes out,
            // even if it times out.
            EXPECT_EQ(b.device->requests(kRead), c.outcome.code == 8197 ? 0u : 1u);
            EXPECT_EQ(b.bystander->requests(kRead), 0u);
        }
    }
}

TEST(PropertyValueReadTest, TheShortcutSendsTheInputsInOrder)
{
    DeviceBench b;
    addProperties(*b.device);
    PropertyValueRead read(b.bench.servicePort);
    // The arguments after the object and property are the element count and then the start index,
    // here 3 elements from 18.
    read.run(kDevice, kObject, kTable, 3, 0x012);
    EXPECT_EQ(hexText(PropertyValueRead_Out(read).getData()), "12 13 14");
    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 1u);
    // The count takes the upper four bits of the octet 30 and the start index the twelve bits
    // after it: 3 and 0x012 become 30 12. The length octet 05 counts from D5 to the end.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 05 03 D5 01 35 30 12");
}

TEST(PropertyValueReadTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    DeviceBench b;
    addProperties(*b.device);
    const auto response = [](std::uint8_t object, std::uint8_t id, std::uint8_t countAndStart, std::uint8_t start,
                             Bytes data) {
        return concat({apciOctets(kResponse), Bytes{object, id, countAndStart, start}, data});
    };
    // The first four strays differ from the wanted answer in sender, object, property id and start
    // index, and their data A1 to A4 would show which was taken. The last ends before the low
    // octet of the start index.
    b.strays(kRead, {
                        answerFrom(kBystander, response(kObject, kTable, 0x10, 0x02, {0xA1})),
                        answerFrom(kDevice, response(kObject + 1, kTable, 0x10, 0x02, {0xA2})),
                        answerFrom(kDevice, response(kObject, kTable + 1, 0x10, 0x02, {0xA3})),
                        answerFrom(kDevice, response(kObject, kTable, 0x10, 0x03, {0xA4})),
                        answerFrom(kDevice, Bytes{0x03, 0xD6, kObject, kTable, 0x10}),
                    });
    auto read = b.service<PropertyValueRead>(false);
    ask(*read, kTable, 1, 2);
    expectOutcome(outcomeOf([&] { read->run(); }), {}, *read);
    EXPECT_EQ(hexText(PropertyValueRead_Out(*read).getData()), "02");
}

// The validator follows the inputs, the comparison the request: inputs changed while the run
// waits let an answer for the new object in, which the comparison then refuses.
TEST(PropertyValueReadTest, AnAnswerForInputsChangedDuringTheWaitIsAMismatch)
{
    DeviceBench b;
    addProperties(*b.device);
    // Without the change of input this fault ends in a timeout, as the table shows. The delay
    // gives the second thread time to act before the answer arrives.
    b.device->setFault(kRead, faultWith([](Fault& f) {
        f.otherObject = true;
        f.delay = std::chrono::milliseconds(150);
    }));
    auto read = b.service<PropertyValueRead>(false);
    ask(*read, kTable, 1, 1);
    std::thread change([&] {
        // The change must wait until the device has counted the request: made earlier, it would go
        // into the request and there would be no mismatch.
        eventually([&] { return b.device->requests(kRead) == 1; });
        PropertyValueRead_In(*read).setObjectIndex(kObject + 1);
    });
    const Outcome outcome = outcomeOf([&] { read->run(); });
    // Joined before the checks, so that the thread no longer touches the service or the locals it
    // captured by reference.
    change.join();
    expectOutcome(outcome, {typeid(DeviceErrorException), 8198, "ObjectIndex mismatch"}, *read);
    EXPECT_EQ(PropertyValueRead_Out(*read).getObjectIndex(), kObject + 1);
    // The outputs are filled from the answer before the comparison fails, so they hold the other
    // object's index along with the data received.
    EXPECT_EQ(hexText(PropertyValueRead_Out(*read).getData()), "01");
}

TEST(PropertyValueReadTest, WithoutKernelManager)
{
    DeviceBench b(ServiceBench::Direct);
    addProperties(*b.device);
    PropertyValueRead read(b.bench.servicePort);
    read.run(kDevice, kObject, kReadOnly, 1, 2);
    // Start index 2 counts elements, not octets: with two octets per element it skips 01 02.
    EXPECT_EQ(hexText(PropertyValueRead_Out(read).getData()), "03 04");
}
