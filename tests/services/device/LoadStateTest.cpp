/*
 * Tests reading and writing the load state control of a device's objects against the simulated
 * device. runLoadCases gives each row a new device with four objects, lets the row's script change
 * the device or the service inputs, runs the service and compares the error, the reported state
 * and the requests sent. apdusSent removes the transport bits from those requests, so one expected
 * text serves connected and connectionless runs alike. Separate tests cover the run overloads with
 * arguments and the event as the device recorded it.
 */
#include "services/device/MemoryBench.h"

#include "services/ServicesException.h"
#include "services/device/LoadStateRead.h"
#include "services/device/LoadStateWrite.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace load_state_test {

namespace {

constexpr std::uint16_t kPropertyRead = SimulatedApplicationDevice::PropertyValueRead;
constexpr std::uint16_t kPropertyWrite = SimulatedApplicationDevice::PropertyValueWrite;
constexpr std::uint8_t kControl = 5;
// Differs from the states 01 and 02 that the objects hold, so a row expecting it states that the
// failed run left "output.LoadState" alone.
constexpr std::uint8_t kEarlierState = 0xEE;
const Outcome kWrongSize{typeid(DeviceErrorException), 8198,
                         "Expected data size is 1 (PID_LOAD_STATE_CONTROL, PDT_CONTROL)"};

/// Objects 0 to 3, each with a load state control: object 0 loaded (01), object 3 loading (02).
void addObjects(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& s) {
        s.objects.resize(4);
        for (std::size_t i = 0; i < s.objects.size(); ++i)
        {
            auto& control = s.objects[i].properties[kControl];
            control.control = true;
            // Object 3 differs from the others so that a result of 02 proves that the requested
            // index reached the device; an ignored index would give object 0's 01.
            control.elements = {static_cast<std::uint8_t>(i == 3 ? 0x02 : 0x01)};
        }
    });
}

/// The state of object `index` answered as `elements` of `size` octets each.
template <class S>
Script<S> answering(std::uint8_t index, Bytes elements, std::uint8_t size = 1)
{
    // Captures by value, because the script runs long after this function's parameters are gone.
    // The inner lambda may capture by reference, since withState calls it before returning.
    return [=](DeviceBench& b, S&) {
        b.device->withState([&](DeviceState& s) {
            s.objects[index].properties[kControl].elements = elements;
            // With size 2 the octets {0x02, 0x03} form one element, so a request for a single
            // element is answered with two octets, which the services must reject.
            s.objects[index].properties[kControl].elementSize = size;
        });
    };
}

template <class S>
Script<S> without(std::uint8_t index)
{
    // Object `index` itself stays; it only loses its properties, so reading its load state control
    // is refused by the device.
    return [=](DeviceBench& b, S&) { b.device->withState([&](DeviceState& s) { s.objects[index].properties.clear(); }); };
}

/// The TPDUs of the data telegrams sent to the device, TPCI bits cleared, as texts.
std::vector<std::string> apdusSent(const DeviceBench& b)
{
    std::vector<std::string> apdus;
    for (const Bytes& cemi : b.bench.sentTo(kDevice))
    {
        // Skips the message code and the length of the additional information, that information
        // itself, then two control octets, source, destination and the length octet. Without
        // additional information the TPDU starts at index 9.
        const std::size_t tpdu = 2u + cemi[1] + 7;
        // Frames too short for both APCI octets are left out, and so are control telegrams such as
        // connect and acknowledge, whose top bit is set. Only connected runs have these, and they
        // would break the comparison.
        if (cemi.size() < tpdu + 2 || (cemi[tpdu] & 0x80) != 0)
            continue;
        Bytes apdu(cemi.begin() + static_cast<std::ptrdiff_t>(tpdu), cemi.end());
        // Keeps the two upper APCI bits and drops the sequence number of connected telegrams: 0x47
        // becomes 0x03.
        apdu[0] &= 0x03;
        apdus.push_back(hexText(apdu));
    }
    return apdus;
}

template <class S>
struct LoadCase
{
    std::string what;
    Modes modes;
    // Runs after the objects are added and before the service, so it may change the device as well
    // as the inputs.
    Script<S> script;
    Outcome outcome;
    unsigned int state;
    /// The APDUs sent to the device.
    std::vector<std::string> sent;
};

/// Every row against a fresh device with addObjects; the service's "output.LoadState" starts at 0xEE.
template <class S, class Out>
void runLoadCases(const std::vector<LoadCase<S>>& cases, const std::function<void(S&)>& run)
{
    forEachCase(cases, [&](const LoadCase<S>& c, bool connected) {
        DeviceBench b;
        addObjects(*b.device);
        auto service = b.template service<S>(connected);
        c.script(b, *service);
        Out(*service).setLoadState(kEarlierState);

        expectOutcome(outcomeOf([&] { run(*service); }), c.outcome, *service);
        EXPECT_EQ(Out(*service).getLoadState(), c.state);
        // Compares number, order and content; an empty list demands that the service failed before
        // sending.
        EXPECT_EQ(apdusSent(b), c.sent);
    });
}

} // namespace

TEST(LoadStateReadTest, OutcomesAgainstTheDevice)
{
    using S = LoadStateRead;
    const auto objectIndex = [](std::uint8_t index) {
        return [=](DeviceBench&, S& service) { LoadStateRead_In(service).setObjectIndex(index); };
    };
    // In "03 D5 00 05 10 01" the octets after the service 03 D5 are the object, property 05, and a
    // count of 1 with start index 1. A wrong size, a refusal and silence all come after the
    // request was sent; address 0 is rejected beforehand.
    runLoadCases<S, LoadStateRead_Out>(
        {
            {"object index never set: object 0", Modes::Both, noScript<S>(), {}, 0x01, {"03 D5 00 05 10 01"}},
            {"object 3", Modes::Both, objectIndex(3), {}, 0x02, {"03 D5 03 05 10 01"}},
            {"two octets", Modes::Both, answering<S>(0, {0x02, 0x03}, 2), kWrongSize, kEarlierState,
             {"03 D5 00 05 10 01"}},
            {"no load state control: the read refused", Modes::Both, without<S>(0),
             {typeid(NegativeResponseException), 8206}, kEarlierState, {"03 D5 00 05 10 01"}},
            {"silent device", Modes::Connectionless,
             faultOn<S>(kPropertyRead, [](Fault& f) { f.silent = true; }), kSilent, kEarlierState,
             {"03 D5 00 05 10 01"}},
            {"address 0", Modes::Connectionless, [](DeviceBench&, S& s) { s.setIndividualAddress(0); },
             invalid("input.IndividualAddress"), kEarlierState, {}},
        },
        [](S& service) { service.run(); });
}

TEST(LoadStateReadTest, RunShortcutTakesTheObjectIndex)
{
    DeviceBench b;
    addObjects(*b.device);
    auto service = b.service<LoadStateRead>(false);
    service->run(kDevice, 3);
    EXPECT_EQ(LoadStateRead_Out(*service).getLoadState(), 0x02);
}

TEST(LoadStateWriteTest, OutcomesAgainstTheDevice)
{
    using S = LoadStateWrite;
    const auto event = [](std::uint8_t index, std::uint8_t loadEvent, Bytes information) {
        return [=](DeviceBench&, S& service) {
            LoadStateWrite_In in(service);
            in.setObjectIndex(index);
            in.setLoadEvent(loadEvent);
            in.setAdditionalInformation(information);
        };
    };
    // Fits rows that write to object 0; those for object 3 spell out the whole APDU.
    const std::string header = "03 D7 00 05 10 01 ";
    // A write carries exactly ten octets: the event, then up to nine octets of information, filled
    // up with 00. Event 01 with 11 22 thus gets seven octets 00, nine octets fit without filling,
    // and ten are rejected before sending. The reported state is the device's answer and does not
    // follow from the event: event 01 on object 3 still yields 02.
    runLoadCases<S, LoadStateWrite_Out>(
        {
            {"defaults: ten octets 00 to object 0", Modes::Both, noScript<S>(), {}, 0x01,
             {header + "00 00 00 00 00 00 00 00 00 00"}},
            {"event 01 with 11 22, padded", Modes::Both, event(0, 0x01, {0x11, 0x22}), {}, 0x01,
             {header + "01 11 22 00 00 00 00 00 00 00"}},
            {"no additional information", Modes::Both, event(0, 0x04, {}), {}, 0x01,
             {header + "04 00 00 00 00 00 00 00 00 00"}},
            {"nine octets of information", Modes::Both, event(3, 0x03, counting(1, 9)), {}, 0x02,
             {"03 D7 03 05 10 01 03 01 02 03 04 05 06 07 08 09"}},
            {"ten octets of information", Modes::Both, event(0, 0x01, counting(1, 10)),
             invalid("input.AdditionalInformation"), kEarlierState, {}},
            {"the state answered, whatever the event", Modes::Both, event(3, 0x01, {}), {}, 0x02,
             {"03 D7 03 05 10 01 01 00 00 00 00 00 00 00 00 00"}},
            {"two octets answered", Modes::Both, answering<S>(0, {0x02, 0x03}, 2), kWrongSize, kEarlierState,
             {header + "00 00 00 00 00 00 00 00 00 00"}},
            {"the write refused", Modes::Both, faultOn<S>(kPropertyWrite, [](Fault& f) { f.negative = true; }),
             {typeid(NegativeResponseException), 8206}, kEarlierState, {header + "00 00 00 00 00 00 00 00 00 00"}},
        },
        [](S& service) { service.run(); });
}

TEST(LoadStateWriteTest, TheDeviceTakesTheEvent)
{
    DeviceBench b;
    addObjects(*b.device);
    auto service = b.service<LoadStateWrite>(true);
    service->run(kDevice, 2, 0x02, {0xA0, 0xA1});
    EXPECT_EQ(LoadStateWrite_Out(*service).getLoadState(), 0x01);
    // The lambda returns a copy of the list, so the comparison below needs no further access to
    // the device state.
    const auto events = b.device->withState([](DeviceState& s) { return s.objects[2].properties[kControl].events; });
    // Exactly one event must have arrived, with the filling included: 02, A0, A1 and seven octets
    // 00.
    EXPECT_EQ(hexTexts(events), (std::vector<std::string>{"02 A0 A1 00 00 00 00 00 00 00"}));
}

} // namespace load_state_test
