/*
 * Exercises the read and write services for property values with one shared table runner. A row's
 * script adjusts the default inputs or the device's fault, runCases() runs the service, and the
 * outcome, outputs, stored elements and request counts are compared. For writes, the device's
 * answer carries what it holds afterwards, which the service can check against the data sent.
 * Separate tests look at the frames on the wire, stray answers to both services, inputs changed
 * from another thread during a wait, and a bench in direct mode.
 */
#include "services/device/DeviceServiceBench.h"
#include "support/Eventually.h"

#include "services/ServicesException.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/PropertyValueWrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace property_value_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::PropertyValueRead;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::PropertyValueWrite;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyValueResponse;
constexpr std::uint8_t kObject = 1;
constexpr std::uint8_t kTable = 0x35;    // 20 one-octet elements 01 .. 14, room for 30
constexpr std::uint8_t kReadOnly = 0x36; // two 2-octet elements 01 02, 03 04
// The mask clears the lowest bit of the second octet, so writing 01 03 stores 01 02.
constexpr std::uint8_t kMasked = 0x37;   // one 2-octet element of which the device keeps the bits FF FE
// Marks the data output before a run; rows that end without an accepted answer expect to find it
// again.
const Bytes kEarlier{0xEE};

void addProperties(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& state) {
        // Makes room for object 1, which is indexed right below.
        state.objects.resize(2);
        auto& table = state.objects[kObject].properties[kTable];
        table.maxElements = 30;
        // Each element's value is its own index, which lets the data tell where a read began.
        table.elements = counting(1, 20);
        auto& readOnly = state.objects[kObject].properties[kReadOnly];
        // The table leaves this at its default of one octet. Here the four octets make two
        // elements, and element 2 is 03 04.
        readOnly.elementSize = 2;
        readOnly.maxElements = 2;
        readOnly.elements = {0x01, 0x02, 0x03, 0x04};
        readOnly.writable = false;
        auto& masked = state.objects[kObject].properties[kMasked];
        masked.elementSize = 2;
        masked.elements = {0x00, 0x00};
        // Applied by the device to what is written, so its answer can differ from the data sent
        // without being a refusal.
        masked.writeMask = {0xFF, 0xFE};
    });
}

Bytes elementsOf(SimulatedApplicationDevice& device, std::uint8_t id)
{
    // The lambda returns by value, so the caller gets a copy and does not refer to device state
    // outside withState().
    return device.withState([id](DeviceState& state) { return state.objects[kObject].properties[id].elements; });
}

/// Inputs of a read or a write; a write's data and verification are set apart.
template <class In>
void ask(In in, std::uint8_t propertyId, std::uint8_t count, std::uint16_t start)
{
    // The view is passed by value, yet the inputs reach the service, since a view's setters write
    // through to the service it was made from.
    in.setObjectIndex(kObject);
    in.setPropertyId(propertyId);
    in.setNumberOfElements(count);
    in.setStartIndex(start);
}

Bytes response(std::uint8_t object, std::uint8_t id, std::uint8_t start, const Bytes& data)
{
    // The octet 0x10 means one element, with the upper four bits of the start index at 0. The
    // start index is therefore limited to what fits in one octet.
    return concat({apciOctets(kResponse), Bytes{object, id, 0x10, start}, data});
}

/// The answers that a request for one element at `start` of kTable passes over: from the
/// bystander, for another object, property or start index, and one too short to read.
std::vector<Bytes> strayAnswers(std::uint8_t start)
{
    // The data A1 to A4 tells the strays apart if one is taken. The cast is there because start +
    // 1 is computed as an int.
    return {answerFrom(kBystander, response(kObject, kTable, start, {0xA1})),
            answerFrom(kDevice, response(kObject + 1, kTable, start, {0xA2})),
            answerFrom(kDevice, response(kObject, kTable + 1, start, {0xA3})),
            answerFrom(kDevice, response(kObject, kTable, static_cast<std::uint8_t>(start + 1), {0xA4})),
            answerFrom(kDevice, Bytes{0x03, 0xD6, kObject, kTable, 0x10})};
}

/// One row of a table: the inputs (over the defaults of the table), what comes of them and
/// "output.Data" afterwards.
template <class S>
struct Case
{
    const char* what;
    Modes modes;
    // Runs after the default inputs are in place and before the output is marked, so it need set
    // only what the row changes.
    Script<S> script;
    Outcome outcome;
    Bytes data;
    Bytes stored = {}; // the written property's elements afterwards (empty: not looked at)
};

/// Runs every row against a fresh device: the default inputs ask for element 1 of kTable.
template <class S, class In, class Out>
void runCases(std::uint16_t apci, const std::vector<Case<S>>& cases)
{
    // A new bench for every row and mode keeps elements written by one row from showing up in the
    // next.
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addProperties(*b.device);
        auto service = b.template service<S>(connected);
        // Sets the inputs that reads and writes share. A write's data and verification stay as the
        // service starts with them unless the script sets them.
        ask(In(*service), kTable, 1, 1);
        // Comes after the defaults, otherwise they would overwrite the row's own inputs.
        c.script(b, *service);
        // A value known before the run makes an untouched output distinguishable from an emptied
        // one.
        Out(*service).setData(kEarlier);

        expectOutcome(outcomeOf([&] { service->run(); }), c.outcome, *service);
        const In in(*service);
        const Out out(*service);
        EXPECT_EQ(hexText(out.getData()), hexText(c.data));
        // These two codes mean that the answer was taken without a mismatch. A data mismatch has
        // code 8198, so its row checks the data and stored elements but not these fields.
        if (c.outcome.code == 0 || c.outcome.code == 8206)
        {
            // The device refuses by answering with 0 elements, and that 0 is what the output
            // reports.
            EXPECT_EQ(out.getNumberOfElements(), c.outcome.code == 0 ? in.getNumberOfElements() : 0);
            EXPECT_EQ(out.getObjectIndex(), kObject);
            EXPECT_EQ(out.getPropertyId(), in.getPropertyId());
            EXPECT_EQ(out.getStartIndex(), in.getStartIndex());
        }
        // Looked up by the property id of the inputs, as the script may have turned the request to
        // another property than kTable.
        if (!c.stored.empty())
        {
            EXPECT_EQ(hexText(elementsOf(*b.device, in.getPropertyId())), hexText(c.stored));
        }
        // Rejected inputs send nothing. Every other row sends one request, including those that
        // time out.
        EXPECT_EQ(b.device->requests(apci), c.outcome.code == 8197 ? 0u : 1u);
        EXPECT_EQ(b.bystander->requests(apci), 0u);
    });
}

} // namespace

TEST(PropertyValueReadTest, OutcomesAgainstTheDevice)
{
    using Read = PropertyValueRead;
    // Captures by value, since the script is called after the factory has returned.
    const auto asking = [](std::uint8_t id, std::uint8_t count, std::uint16_t start) -> Script<Read> {
        return [=](DeviceBench&, Read& read) { ask(PropertyValueRead_In(read), id, count, start); };
    };
    const auto fault = [](std::function<void(Fault&)> change) { return faultOn<Read>(kRead, std::move(change)); };
    // The empty inner script keeps the default request, so the APDU length is the one thing the
    // row varies.
    const auto maxApdu = [](unsigned short length) {
        return apduLength<Read>(length, [](DeviceBench&, Read&) {});
    };
    // The limits come from the answer's layout: APDU 15 leaves 10 octets for data after five
    // others, while at 254 the four-bit count allows no more than 15 elements. Asking for 2
    // elements from 20 is refused as a whole, because element 21 does not exist, and no partial
    // data is returned.
    runCases<Read, PropertyValueRead_In, PropertyValueRead_Out>(
        kRead,
        {
            {"one element", Modes::Both, asking(kTable, 1, 1), {}, {0x01}},
            {"element 0 is the current count", Modes::Both, asking(kTable, 1, 0), {}, {0x00, 0x14}},
            {"two-octet elements", Modes::Both, asking(kReadOnly, 2, 1), {}, {0x01, 0x02, 0x03, 0x04}},
            {"10 elements at APDU 15", Modes::Both, asking(kTable, 10, 3), {}, counting(3, 12)},
            {"11 elements at APDU 15", Modes::Both, asking(kTable, 11, 1),
             invalid("input.NumberOfElements (min=1 max=10)"), kEarlier},
            {"0 elements", Modes::Both, asking(kTable, 0, 1), invalid("input.NumberOfElements (min=1 max=10)"),
             kEarlier},
            {"15 elements at APDU 254", Modes::Both, apduLength<Read>(254, asking(kTable, 15, 6)), {},
             counting(6, 20)},
            {"16 elements at APDU 254", Modes::Both, apduLength<Read>(254, asking(kTable, 16, 1)),
             invalid("input.NumberOfElements (min=1 max=15)"), kEarlier},
            {"property id 0", Modes::Both, asking(0, 1, 1), invalid("input.PropertyId"), kEarlier},
            {"start index 4096", Modes::Both, asking(kTable, 1, 4096), invalid("input.StartIndex"), kEarlier},
            {"start index 4095 passes, the device has none", Modes::Both, asking(kTable, 1, 4095), kNegative, {}},
            {"address 0", Modes::Both, [](DeviceBench&, Read& read) { read.setIndividualAddress(0); },
             invalid("input.IndividualAddress"), kEarlier},
            {"APDU 14", Modes::Both, maxApdu(14), invalid("input.MaxApduLength (valid range = 15 - 254)"), kEarlier},
            {"APDU 255", Modes::Both, maxApdu(255), invalid("input.MaxApduLength (valid range = 15 - 254)"),
             kEarlier},
            {"no such property: 0 elements", Modes::Both, asking(0x40, 1, 1), kNegative, {}},
            {"beyond the last element", Modes::Both, asking(kTable, 2, 20), kNegative, {}},
            {"the device's refusal", Modes::Both, fault([](Fault& f) { f.negative = true; }), kNegative, {}},
            {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
            {"answer for another object only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
             kSilent, kEarlier},
            {"answer cut short only", Modes::Connectionless, fault([](Fault& f) { f.truncate = 5; }), kSilent,
             kEarlier},
            {"answer from another address only", Modes::Connectionless,
             fault([](Fault& f) { f.sender = kBystander; }), kSilent, kEarlier},
            {"answer twice", Modes::Connectionless, fault([](Fault& f) { f.copies = 2; }), {}, {0x01}},
        });
}

TEST(PropertyValueWriteTest, OutcomesAgainstTheDevice)
{
    using Write = PropertyValueWrite;
    // Verification is on unless a row turns it off; the two rows for kMasked differ in this alone.
    const auto asking = [](std::uint8_t id, std::uint8_t count, std::uint16_t start, Bytes data,
                           bool verify = true) -> Script<Write> {
        return [=](DeviceBench&, Write& write) {
            PropertyValueWrite_In in(write);
            // The function gets a copy of the view, but both copies write to the same service, so
            // the data set next joins the same inputs.
            ask(in, id, count, start);
            in.setData(data);
            in.setVerifyResponseData(verify);
        };
    };
    const auto fault = [](std::function<void(Fault&)> change) { return faultOn<Write>(kWrite, std::move(change)); };
    // Round brackets give ten octets of value 7; braces would make a list of the two octets 0A 07.
    const Bytes sevens(10, 0x07);
    const Bytes nines(15, 0x09);
    // The data needs at least one octet per element and at most 10 at APDU 15, so 2 elements with
    // 1 octet fail on the minimum. Writing 15 elements from 16 ends at element 30, the table's
    // maximum, and is accepted; element 31 is refused and the table stays as it was. Writing 00 05
    // to element 0 cuts the table to its first five elements. With a mismatch the device has
    // already stored the masked value: verification reports the difference and does not undo the
    // write.
    runCases<Write, PropertyValueWrite_In, PropertyValueWrite_Out>(
        kWrite,
        {
            {"one element", Modes::Both, asking(kTable, 1, 3, {0x2A}), {}, {0x2A},
             concat({counting(1, 2), {0x2A}, counting(4, 20)})},
            {"element 0 sets the current count", Modes::Both, asking(kTable, 1, 0, {0x00, 0x05}), {}, {0x00, 0x05},
             counting(1, 5)},
            {"10 elements at APDU 15", Modes::Both, asking(kTable, 10, 11, sevens), {}, sevens,
             concat({counting(1, 10), sevens})},
            {"15 elements at APDU 254, the property grows", Modes::Both,
             apduLength<Write>(254, asking(kTable, 15, 16, nines)), {}, nines, concat({counting(1, 15), nines})},
            {"11 elements at APDU 15", Modes::Both, asking(kTable, 11, 1, Bytes(11, 1)),
             invalid("input.NumberOfElements (min=1 max=10)"), kEarlier},
            {"2 elements, 1 octet", Modes::Both, asking(kTable, 2, 1, {0x01}),
             invalid("input.Data (size min=2 max=10)"), kEarlier},
            {"1 element, 11 octets", Modes::Both, asking(kTable, 1, 1, Bytes(11, 1)),
             invalid("input.Data (size min=1 max=10)"), kEarlier},
            {"no data", Modes::Both, asking(kTable, 1, 1, {}), invalid("input.Data (size min=1 max=10)"), kEarlier},
            {"property id 0", Modes::Both, asking(0, 1, 1, {0x01}), invalid("input.PropertyId"), kEarlier},
            {"start index 4096", Modes::Both, asking(kTable, 1, 4096, {0x01}), invalid("input.StartIndex"),
             kEarlier},
            {"read-only property: 0 elements", Modes::Both, asking(kReadOnly, 1, 1, {0x05, 0x06}), kNegative, {},
             {0x01, 0x02, 0x03, 0x04}},
            {"element beyond the maximum", Modes::Both, asking(kTable, 1, 31, {0x01}), kNegative, {},
             counting(1, 20)},
            {"the device's refusal", Modes::Both, fault([](Fault& f) { f.negative = true; }), kNegative, {},
             counting(1, 20)},
            {"the device keeps other bits", Modes::Both, asking(kMasked, 1, 1, {0x01, 0x03}),
             {typeid(DeviceErrorException), 8198, "Data mismatch, get: 01 02 expected: 01 03"}, {0x01, 0x02},
             {0x01, 0x02}},
            {"the device keeps other bits, unverified", Modes::Both, asking(kMasked, 1, 1, {0x01, 0x03}, false), {},
             {0x01, 0x02}, {0x01, 0x02}},
            {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
            {"answer for another object only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
             kSilent, kEarlier},
        });
}

TEST(PropertyValueTest, TheShortcutsSendTheInputsInOrder)
{
    DeviceBench b;
    addProperties(*b.device);
    PropertyValueRead read(b.bench.servicePort);
    // Elements 18, 19 and 20 are the last three of the table, and their values equal their
    // indices.
    read.run(kDevice, kObject, kTable, 3, 0x012);
    EXPECT_EQ(hexText(PropertyValueRead_Out(read).getData()), "12 13 14");
    // The one-octet form of the write sends one data octet.
    PropertyValueWrite write(b.bench.servicePort);
    // The explicit octet type selects the one-octet form; the input then holds a data list of
    // length 1.
    write.run(kDevice, kObject, kTable, 1, 1, Poco::UInt8{0x2A}, true);
    EXPECT_EQ(PropertyValueWrite_In(write).getData(), Bytes{0x2A});
    EXPECT_EQ(hexText(PropertyValueWrite_Out(write).getData()), "2A");

    const auto sent = b.bench.sentTo(kDevice);
    ASSERT_EQ(sent.size(), 2u);
    // In 30 12 the upper four bits are the count 3 and the other twelve the start index 0x012.
    EXPECT_EQ(hexText(sent[0]), "11 00 B0 60 00 00 11 05 05 03 D5 01 35 30 12");
    // The write has the same layout with its data appended: 10 01 is one element at index 1,
    // followed by 2A. The length octet grows from 05 to 06, as the write carries one data octet.
    EXPECT_EQ(hexText(sent[1]), "11 00 B0 60 00 00 11 05 06 03 D7 01 35 10 01 2A");
}

TEST(PropertyValueTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    // The stray answers would fail the write's verification if one were taken.
    DeviceBench b;
    addProperties(*b.device);
    // Strays are registered per request type, and their start index must match the request that
    // follows. Otherwise more than the fourth stray would differ in its index, and the sender,
    // object and property id would not be tested one by one.
    b.strays(kRead, strayAnswers(2));
    b.strays(kWrite, strayAnswers(4));
    auto read = b.service<PropertyValueRead>(false);
    ask(PropertyValueRead_In(*read), kTable, 1, 2);
    expectOutcome(outcomeOf([&] { read->run(); }), {}, *read);
    EXPECT_EQ(hexText(PropertyValueRead_Out(*read).getData()), "02");

    auto write = b.service<PropertyValueWrite>(false);
    ask(PropertyValueWrite_In(*write), kTable, 1, 4);
    // The value differs from the element's old content 04 and from the strays' data, so the output
    // can have come only from the device's own answer to this write.
    PropertyValueWrite_In(*write).setData({0x44});
    expectOutcome(outcomeOf([&] { write->run(); }), {}, *write);
    EXPECT_EQ(hexText(PropertyValueWrite_Out(*write).getData()), "44");
}

// The validator follows the inputs, the comparison the request: inputs changed while the run
// waits let an answer for the new object in, which the comparison then refuses.
TEST(PropertyValueTest, AnAnswerForInputsChangedDuringTheWaitIsAMismatch)
{
    DeviceBench b;
    addProperties(*b.device);
    // The fault alone would end in a timeout, because an answer for another object is passed over.
    // The delay holds the answer back while the second thread changes the input.
    b.device->setFault(kRead, faultWith([](Fault& f) {
        f.otherObject = true;
        f.delay = std::chrono::milliseconds(150);
    }));
    auto read = b.service<PropertyValueRead>(false);
    ask(PropertyValueRead_In(*read), kTable, 1, 1);
    std::thread change([&] {
        // Waiting for the request to be counted ensures that it went out with the old object
        // index. The change then has to land within the 150 ms delay.
        eventually([&] { return b.device->requests(kRead) == 1; });
        PropertyValueRead_In(*read).setObjectIndex(kObject + 1);
    });
    const Outcome outcome = outcomeOf([&] { read->run(); });
    // The thread uses the service and bench by reference, so it must have ended before the outputs
    // are checked and the locals are destroyed.
    change.join();
    expectOutcome(outcome, {typeid(DeviceErrorException), 8198, "ObjectIndex mismatch"}, *read);
    // The answer is stored in the outputs before it is compared with the request, so they show the
    // object that answered, 2, and its data.
    EXPECT_EQ(PropertyValueRead_Out(*read).getObjectIndex(), kObject + 1);
    EXPECT_EQ(hexText(PropertyValueRead_Out(*read).getData()), "01");
}

TEST(PropertyValueTest, WithoutKernelManager)
{
    // Runs the bench in direct mode, where both services must give the same results as in the
    // tests above.
    DeviceBench b(ServiceBench::Direct);
    addProperties(*b.device);
    PropertyValueRead read(b.bench.servicePort);
    read.run(kDevice, kObject, kReadOnly, 1, 2);
    EXPECT_EQ(hexText(PropertyValueRead_Out(read).getData()), "03 04");
    PropertyValueWrite write(b.bench.servicePort);
    // Uses the form that takes a list of octets: two elements from index 1.
    write.run(kDevice, kObject, kTable, 2, 1, Bytes{0x0A, 0x0B}, true);
    // Eight characters are the first three octets in text form. The third, 03, shows that the
    // write stopped after two elements.
    EXPECT_EQ(hexText(elementsOf(*b.device, kTable)).substr(0, 8), "0A 0B 03");
}

} // namespace property_value_test
