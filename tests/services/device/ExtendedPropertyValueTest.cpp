/*
 * Checks reading and writing property values, confirmed and unconfirmed, against a simulated
 * device. Both services share one table runner: runCases builds a fresh bench, presets inputs and
 * outputs, lets the row's script change them, runs the service and then compares outcome, output,
 * request count and stored elements. Overloads of preset and outputOf hide the differences between
 * the two services from it. Separate tests fix the frames the shortcut run methods send and check
 * that answers meant for something else are passed over. The rows depend on the property layout in
 * addProperties and on the header size that valueApdu shows.
 */
#include "services/device/DeviceServiceBench.h"
#include "support/Eventually.h"

#include "services/ServicesException.h"
#include "services/device/ExtendedPropertyValueRead.h"
#include "services/device/ExtendedPropertyValueWrite.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace extended_property_value_test {

namespace {

constexpr std::uint16_t kRead = SimulatedApplicationDevice::PropertyExtValueRead;
constexpr std::uint16_t kResponse = SimulatedApplicationDevice::PropertyExtValueResponse;
constexpr std::uint16_t kWrite = SimulatedApplicationDevice::PropertyExtValueWriteCon;
constexpr std::uint16_t kWriteResponse = SimulatedApplicationDevice::PropertyExtValueWriteConRes;
constexpr std::uint16_t kWriteUnconfirmed = SimulatedApplicationDevice::PropertyExtValueWriteUnCon;
constexpr std::uint16_t kType = 0x0011;
constexpr std::uint16_t kInstance = 2;     // the second object of kType
constexpr std::uint16_t kTable = 0x135;    // 250 one-octet elements 01 .. FA, room for 300
constexpr std::uint16_t kReadOnly = 0x136; // two one-octet elements 01 02
constexpr std::uint16_t kBlock = 0x137;    // one element of 245 octets
constexpr std::uint16_t kScripted = 0x138; // one element; confirmed writes answer the return code scripted
// One octet, so that it can serve as earlier data of a read and, through front(), as earlier
// return code of a write. No row expects 0xEE from the device.
const Bytes kEarlier{0xEE};

/// Objects 0 (type 0), 1 and 2 (kType): the properties are in the second object of kType.
void addProperties(SimulatedApplicationDevice& device, std::uint8_t returnCode = 0x00)
{
    // Everything is assigned anew, so a second call on the same device, as the scripted writes
    // make, changes the return code and puts the elements back.
    device.withState([returnCode](DeviceState& state) {
        state.objects.resize(3);
        state.objects[1].type = kType;
        state.objects[2].type = kType;
        auto& properties = state.objects[2].properties;
        properties[kTable].maxElements = 300;
        // counting takes the first and the last value, so this is 250 elements, below the maximum
        // of 300. That keeps the current count, which element 0 returns, distinct from the
        // maximum.
        properties[kTable].elements = counting(1, 250);
        properties[kReadOnly].maxElements = 2;
        properties[kReadOnly].elements = {0x01, 0x02};
        properties[kReadOnly].writable = false;
        // 245 octets is the most data an APDU of 254 can carry, so one element is enough to test
        // the upper data limit.
        properties[kBlock].elementSize = 245;
        properties[kBlock].elements = Bytes(245, 0);
        properties[kScripted].elements = {0x00};
        properties[kScripted].writeReturnCode = returnCode;
    });
}

Bytes elementsOf(SimulatedApplicationDevice& device, std::uint16_t id)
{
    // Returns a copy made inside withState, so callers compare a snapshot while the device may
    // still be handling an unconfirmed write.
    return device.withState([id](DeviceState& state) { return state.objects[2].properties[id].elements; });
}

/// The object type, instance and property id as they travel: octet 5 holds the instance's low
/// nibble and the id's high nibble.
Bytes object(std::uint16_t type, std::uint16_t instance, std::uint16_t id)
{
    // For instance 2 and id 0x135 this gives 00 11 00 21 35. Instance and id must be below 4096,
    // because an id with more bits would overwrite the instance's nibble.
    return {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type & 0xFF),
            static_cast<std::uint8_t>(instance >> 4), static_cast<std::uint8_t>(((instance & 0x0F) << 4) | (id >> 8)),
            static_cast<std::uint8_t>(id & 0xFF)};
}

/// An APDU of the family: APCI, object, count, start index and the rest.
Bytes valueApdu(std::uint16_t apci, const Bytes& at, std::uint8_t count, std::uint16_t start, const Bytes& rest)
{
    // With two APCI octets and five for the object, the data begins after 10 octets. The APDU
    // length does not count the first octet, which leaves 15 - 9 = 6 or 254 - 9 = 245 octets of
    // data; the limits in both tables come from this.
    const Bytes range{count, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start & 0xFF)};
    return concat({apciOctets(apci), at, range, rest});
}

// A template because the two input wrappers are separate classes with the same setters. The
// wrapper is passed by value, yet the settings reach the service it was built from. The object
// type is always kType, so rows vary only the other four inputs.
template <class In>
void ask(In in, std::uint16_t instance, std::uint16_t id, std::uint8_t count, std::uint16_t start)
{
    in.setObjectType(kType);
    in.setObjectInstance(instance);
    in.setPropertyId(id);
    in.setNumberOfElements(count);
    in.setStartIndex(start);
}

/// What a run leaves in the output of each service: the data read, the return code written.
Bytes outputOf(ExtendedPropertyValueRead& read)
{
    return ExtendedPropertyValueRead_Out(read).getData();
}

Bytes outputOf(ExtendedPropertyValueWrite& write)
{
    // Wraps the return code in a one-octet sequence so that the runner can compare both services
    // in the same way.
    return {ExtendedPropertyValueWrite_Out(write).getReturnCode()};
}

/// The inputs of a row before its script: element 1 of kTable (a write: 0x2A), and the
/// output of an earlier run.
void preset(ExtendedPropertyValueRead& read)
{
    // Valid on its own, so a row whose script sets only a fault or a canned answer still sends a
    // proper request.
    ask(ExtendedPropertyValueRead_In(read), kInstance, kTable, 1, 1);
    ExtendedPropertyValueRead_Out(read).setData(kEarlier);
}

void preset(ExtendedPropertyValueWrite& write)
{
    ask(ExtendedPropertyValueWrite_In(write), kInstance, kTable, 1, 1);
    ExtendedPropertyValueWrite_In(write).setData({0x2A});
    // Shows whether a run wrote its return code: after rejected inputs or a timeout 0xEE must
    // still be there.
    ExtendedPropertyValueWrite_Out(write).setReturnCode(kEarlier.front());
}

/// One row of a table: the inputs (over the defaults of the table), what comes of them, the
/// output afterwards ("output.Data" of a read, "output.ReturnCode" of a write) and the
/// written property's elements afterwards (empty: not looked at).
template <class S>
struct Case
{
    std::string what;
    Modes modes;
    Script<S> script;
    Outcome outcome;
    Bytes output;
    // Rows that expect a rejected or refused write give the old contents here, to show that
    // nothing was stored.
    Bytes stored = {};
    // Not consulted for rejected inputs, where the runner expects no request at all.
    unsigned int requests = 1; // that the device sees when the inputs pass (0: an answer in its stead)
};

/// Runs every row against a fresh device.
template <class S, class In>
void runCases(const std::vector<std::uint16_t>& services, const std::vector<Case<S>>& cases)
{
    // Adds up the requests of all listed services, so a write sent in the wrong form as well as
    // the right one would be counted twice.
    const auto requests = [&](SimulatedApplicationDevice& device) {
        unsigned int count = 0;
        for (const std::uint16_t apci : services)
            count += device.requests(apci);
        return count;
    };
    forEachCase(cases, [&](const auto& c, bool connected) {
        DeviceBench b;
        addProperties(*b.device);
        auto service = b.template service<S>(connected);
        preset(*service);
        // Runs after preset so that its settings win, and before the run so that faults and canned
        // answers are in place when the request goes out.
        c.script(b, *service);

        expectOutcome(outcomeOf([&] { service->run(); }), c.outcome, *service);
        EXPECT_EQ(hexText(outputOf(*service)), hexText(c.output));
        // An unconfirmed write may reach the device after the run has returned.
        const unsigned int seen = c.outcome.code == 8197 ? 0u : c.requests;
        EXPECT_TRUE(eventually([&] { return requests(*b.device) == seen; }));
        if (!c.stored.empty())
        {
            // Takes the property id from the service's inputs, so the comparison follows the row
            // to kBlock, kReadOnly or kScripted.
            const auto stored = [&] { return elementsOf(*b.device, In(*service).getPropertyId()); };
            // The result is ignored on purpose: this only gives the device time, and the
            // comparison below reports the actual octets if they never match.
            eventually([&] { return stored() == c.stored; });
            EXPECT_EQ(hexText(stored()), hexText(c.stored));
        }
        // The second device on the bench must not have been asked, whatever the row's outcome.
        EXPECT_EQ(requests(*b.bystander), 0u);
    });
}

// The specific exceptions for single return codes: 0xF1 here, then 0xF7, 0xFB and 0xFC. Codes
// without one of their own, such as 0x60 and 0xFF, end in the general kNegative.
const Outcome kMemoryError{typeid(NegativeResponseMemoryErrorException), 8353};
const Outcome kOutOfRange{typeid(NegativeResponseDataMaxException), 8359};
const Outcome kReadOnlyRefusal{typeid(NegativeResponseAccessReadOnlyException), 8363};
const Outcome kAccessDenied{typeid(NegativeResponseAccessDeniedException), 8364};

} // namespace

TEST(ExtendedPropertyValueReadTest, OutcomesAgainstTheDevice)
{
    using Read = ExtendedPropertyValueRead;
    // Replaces all that preset put into the inputs. The arguments are copied into the script,
    // since it runs after this lambda has returned.
    const auto asking = [](std::uint16_t instance, std::uint16_t id, std::uint8_t count,
                           std::uint16_t start) -> Script<Read> {
        return [=](DeviceBench&, Read& read) { ask(ExtendedPropertyValueRead_In(read), instance, id, count, start); };
    };
    const auto fault = [](std::function<void(Fault&)> change) { return faultOn<Read>(kRead, std::move(change)); };
    // The device's answer replaced by one with `count` elements and `data`.
    const auto answering = [](std::uint8_t count, Bytes data) -> Script<Read> {
        // The answer names element 1 of kTable, which is what preset asks for; a script that
        // changed those inputs would make it a stray. As the bench answers in the device's stead,
        // such rows expect 0 requests.
        return [=](DeviceBench& b, Read&) {
            b.answerInstead(kRead, valueApdu(kResponse, object(kType, kInstance, kTable), count, 1, data));
        };
    };
    // The message gives the limit for the APDU length as well as the number asked: 7 elements at
    // length 15 yield max=6 req=7.
    const auto count = [](unsigned int max, unsigned int req) {
        return invalid("ExtendedPropertyValueRead: input.NumberOfElements (min=1 max=" + std::to_string(max) +
                       " req=" + std::to_string(req) + ")");
    };
    // Element 0 returns the count in two octets, 00 FA for 250. Inputs are checked in a fixed
    // order: id 0, then the instance, then the id's maximum, then the number of elements. A count
    // of 0 in the answer makes it negative whatever follows: return code 0x00 still fails, and
    // without a return code the output is empty. Two elements from 250 on would need element 251,
    // so the device answers 0xF7. An answer cut to 9 octets lacks part of its start index and is
    // passed over.
    runCases<Read, ExtendedPropertyValueRead_In>(
        {kRead},
        {
            {"one element", Modes::Both, asking(kInstance, kTable, 1, 1), {}, {0x01}},
            {"element 0 is the current count", Modes::Both, asking(kInstance, kTable, 1, 0), {}, {0x00, 0xFA}},
            {"6 elements at APDU 15", Modes::Both, asking(kInstance, kTable, 6, 3), {}, counting(3, 8)},
            {"7 elements at APDU 15", Modes::Connectionless, asking(kInstance, kTable, 7, 1), count(6, 7), kEarlier},
            {"0 elements", Modes::Connectionless, asking(kInstance, kTable, 0, 1), count(6, 0), kEarlier},
            {"245 elements at APDU 254", Modes::Both, apduLength<Read>(254, asking(kInstance, kTable, 245, 6)), {},
             counting(6, 250)},
            {"246 elements at APDU 254", Modes::Connectionless,
             apduLength<Read>(254, asking(kInstance, kTable, 246, 1)), count(245, 246), kEarlier},
            {"property id 0", Modes::Connectionless, asking(kInstance, 0, 1, 1),
             invalid("ExtendedPropertyValueRead: input.PropertyId 0 is not valid"), kEarlier},
            {"property id 0 before instance 4096", Modes::Connectionless, asking(4096, 0, 1, 1),
             invalid("ExtendedPropertyValueRead: input.PropertyId 0 is not valid"), kEarlier},
            {"instance 4096", Modes::Connectionless, asking(4096, kTable, 1, 1),
             invalid("ExtendedPropertyValueRead: input.ObjectInstance (max=4095)"), kEarlier},
            {"property id 4096", Modes::Connectionless, asking(kInstance, 4096, 1, 1),
             invalid("ExtendedPropertyValueRead: input.PropertyId (max=4095)"), kEarlier},
            {"instance and property id 4096: the instance first", Modes::Connectionless, asking(4096, 4096, 1, 1),
             invalid("ExtendedPropertyValueRead: input.ObjectInstance (max=4095)"), kEarlier},
            {"instance 4096 before too many elements", Modes::Connectionless, asking(4096, kTable, 7, 1),
             invalid("ExtendedPropertyValueRead: input.ObjectInstance (max=4095)"), kEarlier},
            {"instance and property id 4095 pass, the device has no such object", Modes::Both,
             asking(4095, 4095, 1, 1), kVoid, {0xFD}},
            {"instance 0 passes", Modes::Both, asking(0, kTable, 1, 1), kVoid, {0xFD}},
            {"address 0", Modes::Connectionless, [](DeviceBench&, Read& read) { read.setIndividualAddress(0); },
             invalid("input.IndividualAddress"), kEarlier},
            {"beyond the last element", Modes::Both, asking(kInstance, kTable, 2, 250), kOutOfRange, {0xF7}},
            {"0 elements without return code", Modes::Both, fault([](Fault& f) { f.negative = true; }), kNegative,
             {}},
            {"0 elements with return code 0x00", Modes::Connectionless, answering(0, {0x00}), kNegative, {0x00}, {},
             0},
            {"0 elements with return code 0xF1", Modes::Connectionless, answering(0, {0xF1}), kMemoryError, {0xF1},
             {}, 0},
            {"fewer elements than asked", Modes::Connectionless, answering(1, {0x0A, 0x0B}), {}, {0x0A, 0x0B}, {},
             0},
            {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
            {"answer for another instance only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
             kSilent, kEarlier},
            {"answer cut short only", Modes::Connectionless, fault([](Fault& f) { f.truncate = 9; }), kSilent,
             kEarlier},
            {"answer from another address only", Modes::Connectionless,
             fault([](Fault& f) { f.sender = kBystander; }), kSilent, kEarlier},
        });
}

TEST(ExtendedPropertyValueWriteTest, OutcomesAgainstTheDevice)
{
    using Write = ExtendedPropertyValueWrite;
    // Unconfirmed is off by default, so rows write confirmed unless they say otherwise.
    const auto asking = [](std::uint16_t instance, std::uint16_t id, std::uint8_t count, std::uint16_t start,
                           Bytes data, bool unconfirmed = false) -> Script<Write> {
        return [=](DeviceBench&, Write& write) {
            ExtendedPropertyValueWrite_In in(write);
            ask(in, instance, id, count, start);
            in.setData(data);
            in.setWriteUnconfirm(unconfirmed);
        };
    };
    // Tied to the confirmed write, the one that has an answer to tamper with.
    const auto fault = [](std::function<void(Fault&)> change) { return faultOn<Write>(kWrite, std::move(change)); };
    // A write of 0x2A to kScripted, which the device answers with return code `code`.
    const auto scripted = [](std::uint8_t code) -> Script<Write> {
        return [=](DeviceBench& b, Write& write) {
            // The runner has already set up the device with return code 0; this second call puts
            // in the row's code before the run starts.
            addProperties(*b.device, code);
            ask(ExtendedPropertyValueWrite_In(write), kInstance, kScripted, 1, 1);
            ExtendedPropertyValueWrite_In(write).setData({0x2A});
        };
    };
    // The smallest size allowed equals the number of elements, as an element has at least one
    // octet; the largest is the APDU length less 9. Three octets for 4 elements at length 15 give
    // size=3 min=4 max=6.
    const auto size = [](std::size_t size, unsigned int min, unsigned int max, unsigned int apdu) {
        return invalid("ExtendedPropertyValueWrite: input.Data (size=" + std::to_string(size) +
                       " min=" + std::to_string(min) + " max=" + std::to_string(max) +
                       "; configMaxApdu=" + std::to_string(apdu) + ")");
    };
    const Bytes untouched = counting(1, 250);
    // A write takes at most 15 elements even where more data would fit: at length 254 there is
    // room for 245 octets, yet 16 elements are rejected. At length 15 the 6 data octets are the
    // tighter limit. The service does not know the element size, so 6 octets for 4 elements pass
    // its checks and it is the device that refuses them with 0xF7. An answer cut to 10 octets has
    // its whole header but no return code, and counts as no answer. The list is not const because
    // the return code rows are added below.
    std::vector<Case<Write>> cases{
        {"one element", Modes::Both, asking(kInstance, kTable, 1, 3, {0x2A}), {}, {0x00},
         concat({counting(1, 2), {0x2A}, counting(4, 250)})},
        {"6 elements of 6 octets at APDU 15", Modes::Both, asking(kInstance, kTable, 6, 1, Bytes(6, 0x07)), {},
         {0x00}, concat({Bytes(6, 0x07), counting(7, 250)})},
        {"7 elements at APDU 15", Modes::Connectionless, asking(kInstance, kTable, 7, 1, Bytes(7, 0x07)),
         invalid("ExtendedPropertyValueWrite: input.NumberOfElements (min=1 max=6)"), kEarlier, untouched},
        {"7 data octets at APDU 15", Modes::Connectionless, asking(kInstance, kTable, 1, 1, Bytes(7, 0x07)),
         size(7, 1, 6, 15), kEarlier, untouched},
        {"245 data octets at APDU 254", Modes::Both,
         apduLength<Write>(254, asking(kInstance, kBlock, 1, 1, Bytes(245, 9))), {}, {0x00}, Bytes(245, 9)},
        {"246 data octets at APDU 254", Modes::Connectionless,
         apduLength<Write>(254, asking(kInstance, kBlock, 1, 1, Bytes(246, 9))), size(246, 1, 245, 254), kEarlier,
         Bytes(245, 0)},
        {"15 elements at APDU 254", Modes::Both,
         apduLength<Write>(254, asking(kInstance, kTable, 15, 1, Bytes(15, 3))), {}, {0x00},
         concat({Bytes(15, 3), counting(16, 250)})},
        {"16 elements at APDU 254", Modes::Connectionless,
         apduLength<Write>(254, asking(kInstance, kTable, 16, 1, Bytes(16, 3))),
         invalid("ExtendedPropertyValueWrite: input.NumberOfElements (min=1 max=15)"), kEarlier, untouched},
        {"4 elements, 3 octets", Modes::Connectionless, asking(kInstance, kTable, 4, 1, Bytes(3, 1)), size(3, 4, 6, 15),
         kEarlier},
        {"4 elements, 6 octets pass, the device wants 4", Modes::Both, asking(kInstance, kTable, 4, 1, Bytes(6, 1)),
         kOutOfRange, {0xF7}, untouched},
        {"no data", Modes::Connectionless, asking(kInstance, kTable, 1, 1, {}), size(0, 1, 6, 15), kEarlier},
        {"property id 0", Modes::Connectionless, asking(kInstance, 0, 1, 1, {0x01}),
         invalid("ExtendedPropertyValueWrite: input.PropertyId 0 is not valid"), kEarlier},
        {"instance and property id 4096: the instance first", Modes::Connectionless, asking(4096, 4096, 1, 1, {0x01}),
         invalid("ExtendedPropertyValueWrite: input.ObjectInstance (max=4095)"), kEarlier},
        {"property id 4096", Modes::Connectionless, asking(kInstance, 4096, 1, 1, {0x01}),
         invalid("ExtendedPropertyValueWrite: input.PropertyId (max=4095)"), kEarlier},
        {"instance and property id 4095 pass, the device has no such object", Modes::Both,
         asking(4095, 4095, 1, 1, {0x01}), kVoid, {0xFD}},
        {"read-only property", Modes::Both, asking(kInstance, kReadOnly, 1, 1, {0x05}), kReadOnlyRefusal, {0xFB},
         {0x01, 0x02}},
        {"the device's refusal", Modes::Both, fault([](Fault& f) { f.negative = true; }), kNegative, {0xFF},
         untouched},
        {"silent device", Modes::Connectionless, fault([](Fault& f) { f.silent = true; }), kSilent, kEarlier},
        {"answer for another instance only", Modes::Connectionless, fault([](Fault& f) { f.otherObject = true; }),
         kSilent, kEarlier},
        {"answer without return code only", Modes::Connectionless, fault([](Fault& f) { f.truncate = 10; }),
         kSilent, kEarlier},
        {"answer from another address only", Modes::Connectionless, fault([](Fault& f) { f.sender = kBystander; }),
         kSilent, kEarlier},
        // Nothing is awaited: the device answers no unconfirmed write.
        {"unconfirmed", Modes::Both, asking(kInstance, kTable, 1, 2, {0x2B}, true), {}, kEarlier,
         concat({{0x01, 0x2B}, counting(3, 250)})},
    };
    // 0x5F and 0x60 lie on either side of the boundary: below it a code counts as success, from it
    // on as a refusal. 0xF1 and 0xFC show that a specific exception takes precedence over the
    // general one.
    const struct
    {
        std::uint8_t code;
        Outcome outcome;
    } codes[] = {{0x00, {}},         {0x5F, {}},           {0x60, kNegative},
                 {0xFF, kNegative}, {0xF1, kMemoryError}, {0xFC, kAccessDenied}};
    for (const auto& c : codes)
    {
        // Codes below 0x60 let the device store the element.
        cases.push_back({"return code " + hexText({c.code}), Modes::Connectionless, scripted(c.code), c.outcome,
                         {c.code}, {static_cast<std::uint8_t>(c.code < 0x60 ? 0x2A : 0x00)}});
    }
    // Both forms of write are counted, so the unconfirmed row also has to show exactly one
    // request, and a confirmed row none of the other form besides its own.
    runCases<Write, ExtendedPropertyValueWrite_In>({kWrite, kWriteUnconfirmed}, cases);
}

TEST(ExtendedPropertyValueTest, TheShortcutsSendTheInputsInOrder)
{
    // Octet 5 holds the instance's low nibble and the property id's high nibble.
    DeviceBench b;
    addProperties(*b.device);
    ExtendedPropertyValueRead read(b.bench.servicePort);
    // The values differ from one another, so two swapped inputs would show in the frame. The
    // device has no object of type 0x1234, hence the failure, but the request has gone out by then
    // and is the first frame compared below.
    EXPECT_EQ(outcomeOf([&] { read.run(kDevice, 0x1234, 0xABC, 0xDEF, 3, 0x0102); }).code, 8365);
    ExtendedPropertyValueWrite write(b.bench.servicePort);
    // Elements 4 and 5 become 0A 0B, and the next call sets element 1 to 0C; elements 2 and 3 keep
    // their values. The last argument chooses between the confirmed and the unconfirmed form.
    write.run(kDevice, kType, kInstance, kTable, 2, 4, Bytes{0x0A, 0x0B}, false);
    write.run(kDevice, kType, kInstance, kTable, 1, 1, Bytes{0x0C}, true);
    // Polls because the unconfirmed write returns without waiting for the device. The first 14
    // characters are five octets in hex with the spaces between them.
    EXPECT_TRUE(eventually([&] { return hexText(elementsOf(*b.device, kTable)).substr(0, 14) == "0C 02 03 0A 0B"; }));

    // The three forms differ in their APCI, 01 CC, 01 CE and 01 D0, and share the layout after it.
    // The length octet before it is one less than the APDU: 09 for the 10 octets of a read, 0B for
    // a write with two octets of data.
    EXPECT_EQ(sentToDevice(b), (std::vector<std::string>{
                                   "11 00 B0 60 00 00 11 05 09 01 CC 12 34 AB CD EF 03 01 02",
                                   "11 00 B0 60 00 00 11 05 0B 01 CE 00 11 00 21 35 02 00 04 0A 0B",
                                   "11 00 B0 60 00 00 11 05 0A 01 D0 00 11 00 21 35 01 00 01 0C",
                               }));
}

TEST(ExtendedPropertyValueTest, PassesOverOtherAnswersAndTakesTheDevicesOwn)
{
    const Bytes at = object(kType, kInstance, kTable);
    // Answers for element 2 of kTable that a request for it passes over: from the bystander,
    // for another object type, instance, property or start index, of the other service of the
    // family, and too short for the fields read.
    const auto strays = [&](std::uint16_t apci, const Bytes& rest, std::size_t shortSize) {
        // Correct in every field and only shortened, so its length is the one reason to pass it
        // over.
        Bytes cut = valueApdu(apci, at, 1, 2, rest);
        cut.resize(shortSize);
        // Each entry departs from the right answer in one respect, so an accepted stray points to
        // the one comparison that is missing. The expression on the APCI picks the response of
        // whichever service is not being tested.
        return std::vector<Bytes>{
            answerFrom(kBystander, valueApdu(apci, at, 1, 2, rest)),
            answerFrom(kDevice, valueApdu(apci, object(kType + 1, kInstance, kTable), 1, 2, rest)),
            answerFrom(kDevice, valueApdu(apci, object(kType, kInstance + 1, kTable), 1, 2, rest)),
            answerFrom(kDevice, valueApdu(apci, object(kType, kInstance, kTable + 1), 1, 2, rest)),
            answerFrom(kDevice, valueApdu(apci, at, 1, 3, rest)),
            answerFrom(kDevice, valueApdu(apci == kResponse ? kWriteResponse : kResponse, at, 1, 2, rest)),
            answerFrom(kDevice, cut)};
    };
    DeviceBench b;
    addProperties(*b.device);
    // A read answer needs its 10 header octets, a write answer one more for the return code; the
    // cut ones are one octet short of that. Taken by mistake, the read strays would give no data
    // instead of 02, and those for the write would report 0xF1.
    b.strays(kRead, strays(kResponse, {}, 9));
    b.strays(kWrite, strays(kWriteResponse, {0xF1}, 10));

    auto read = b.service<ExtendedPropertyValueRead>(false);
    // Has to ask for one element from index 2, as the strays are built around that request; with
    // another start index they would be wrong in more than one respect.
    ask(ExtendedPropertyValueRead_In(*read), kInstance, kTable, 1, 2);
    expectOutcome(outcomeOf([&] { read->run(); }), {}, *read);
    EXPECT_EQ(hexText(ExtendedPropertyValueRead_Out(*read).getData()), "02");

    auto write = b.service<ExtendedPropertyValueWrite>(false);
    ask(ExtendedPropertyValueWrite_In(*write), kInstance, kTable, 1, 2);
    ExtendedPropertyValueWrite_In(*write).setData({0x44});
    expectOutcome(outcomeOf([&] { write->run(); }), {}, *write);
    // 0 comes from the device's own answer.
    EXPECT_EQ(ExtendedPropertyValueWrite_Out(*write).getReturnCode(), 0);
}

} // namespace extended_property_value_test
