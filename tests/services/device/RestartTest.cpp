/*
 * Tests the two restart services against a simulated device: the plain restart, which waits for no
 * answer, and the master reset, which sends an erase code and a channel and reads back an error
 * code and a process time. The expectations rest on the frames the bench recorded and on the state
 * the device ends in. For the plain restart the whole sequence of TPDUs is compared, connecting
 * and disconnecting included. For the master reset a table runs over the connection modes and only
 * the reset frames are picked out.
 */
#include "services/device/MemoryBench.h"

#include "services/ServicesException.h"
#include "services/device/PropertyValueRead.h"
#include "services/device/RestartDeviceType0.h"
#include "services/device/RestartDeviceType1.h"

#include <gtest/gtest.h>

#include <utility>

using namespace tarvo;
using namespace tarvo::services;
using namespace tarvo::test;

namespace {

constexpr std::uint16_t kMaster = SimulatedApplicationDevice::RestartMaster;

/// The TPDUs (TPCI octet first) sent to the device, in order, as texts.
std::vector<std::string> tpdusSent(const DeviceBench& b)
{
    std::vector<std::string> tpdus;
    // In a cEMI frame cemi[1] is the length of the additional information. After that come two
    // control octets, two addresses of two octets and the length octet, seven in all, and then the
    // TPCI octet. Without additional information the TPDU therefore starts at offset 9.
    for (const Bytes& cemi : b.bench.sentTo(kDevice))
        tpdus.push_back(hexText(Bytes(cemi.begin() + 2 + cemi[1] + 7, cemi.end())));
    return tpdus;
}

/// A device in programming mode, its octet in property 54 and in memory.
void inProgrammingMode(SimulatedApplicationDevice& device)
{
    device.withState([](DeviceState& s) {
        s.programmingMode = true;
        // Object 0 must exist before its property can be set.
        s.objects.resize(1);
        s.objects[0].properties[SimulatedApplicationDevice::ProgModeProperty].elements = {0x81};
    });
    // The memory octet is set separately from the device state above. The restart test expects it
    // to read 00 afterwards, so it must start with another value.
    device.memory.set(SimulatedApplicationDevice::ProgModeMemory, {0x81});
}

} // namespace

TEST(RestartDeviceType0Test, SendsTheRestartAloneOrThenDisconnects)
{
    const struct
    {
        std::string what;
        bool connected;
        // Empty where the bench needs no change. It is tested before the call, because calling an
        // empty std::function throws.
        std::function<void(DeviceBench&)> script;
        // 80 opens the connection and 81 closes it. The restart is 03 80 without a connection and
        // 43 80 within one, where 40 marks numbered data and the sequence number is 0.
        std::vector<std::string> tpdus;
    } cases[] = {
        {"connectionless", false, nullptr, {"03 80"}},
        {"connectionless, the restart not confirmed", false,
         [](DeviceBench& b) { b.bench.confirmations->confirm = false; }, {"03 80"}},
        {"connected", true, nullptr, {"80", "43 80", "81"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceBench b;
        inProgrammingMode(*b.device);
        if (c.script)
            c.script(b);
        auto service = b.service<RestartDeviceType0>(c.connected);

        // The expected outcome is success in all rows, also where the confirmation never comes: a
        // restart without a confirmation counts as carried out.
        expectOutcome(outcomeOf([&] { service->run(kDevice); }), {}, *service);
        EXPECT_EQ(tpdusSent(b), c.tpdus);
        EXPECT_EQ(b.device->withState([](DeviceState& s) { return s.restarts; }), 1u);
        EXPECT_FALSE(b.device->withState([](DeviceState& s) { return s.programmingMode; }));
        EXPECT_EQ(hexText(b.device->memory.get(SimulatedApplicationDevice::ProgModeMemory, 1)), "00");
        // Also holds for the connected case, where the service itself has to close the connection
        // it used.
        EXPECT_FALSE(b.device->isConnected());
    }
}

TEST(RestartDeviceType0Test, SlowARestartTheKernelSeesUnconfirmedStillDisconnects)
{
    // Connected data is confirmed only by the device's T_ACK, which never comes: the kernel's
    // confirmation wait (1 s) ends long before the transport layer's first repetition (its real
    // 3 s acknowledgement timer), and the restart goes on to the T_Disconnect, which goes out
    // once the transport layer has given up the repetitions.
    DeviceBench b(ServiceBench::Kernel, kernel::tl::TransportLayerTimeouts{});
    // Must be set before the run, so that the restart telegram is already left without its T_ACK.
    b.device->acknowledge = false;
    auto service = b.service<RestartDeviceType0>(true);

    expectOutcome(outcomeOf([&] { service->run(kDevice); }), {}, *service);
    const auto tpdus = tpdusSent(b);
    // The number of repetitions of 43 80 is left open, so only the first two TPDUs and the last
    // are compared. The assertion ends the test early if there are fewer than three, which keeps
    // the index below in range.
    ASSERT_GE(tpdus.size(), 3u);
    EXPECT_EQ(tpdus.front(), "80");
    EXPECT_EQ(tpdus[1], "43 80");
    EXPECT_EQ(tpdus.back(), "81");
}

TEST(RestartDeviceType0Test, AnotherFailureOfTheSendEnds)
{
    DeviceBench b;
    // A negative confirmation is told apart from a missing one: the missing one is tolerated by
    // the restart, this one ends the run with an exception.
    b.bench.confirmations->negative = true;
    auto service = b.service<RestartDeviceType0>(false);
    expectOutcome(outcomeOf([&] { service->run(kDevice); }), {typeid(NegativeConfirmException), 8196}, *service);
}

TEST(RestartDeviceType0Test, EveryConstructorNamesTheService)
{
    DeviceBench b;
    PropertyValueRead other(b.bench.servicePort);
    other.setIndividualAddress(kDevice);
    // Building a service from one of another type takes over its settings, such as the address,
    // but not its service type name.
    RestartDeviceType0 fromOther(other);
    EXPECT_EQ(RestartDeviceType0().getServiceType(), "RestartDeviceType0");
    EXPECT_EQ(RestartDeviceType0(b.bench.servicePort).getServiceType(), "RestartDeviceType0");
    EXPECT_EQ(fromOther.getServiceType(), "RestartDeviceType0");
    EXPECT_EQ(RestartDeviceType0_In(fromOther).getIndividualAddress(), kDevice);
}

namespace {

using S1 = RestartDeviceType1;

// One row of the master reset table. An error code sent by the device is not an exception: the
// access denied row expects a successful outcome together with error code 1. That is why the
// outcome and the error code are listed separately.
struct MasterCase
{
    std::string what;
    Modes modes;
    Script<S1> script;
    Outcome outcome;
    /// Error code and process time afterwards (0xEE and 0xEEEE: not written).
    unsigned int errorCode;
    unsigned int processTime;
    /// The octets after the APCI of the master reset sent; empty: none sent.
    std::string sent;
};

Script<S1> erasing(Poco::UInt8 eraseCode, Poco::UInt8 channel)
{
    // Captures by value, since the script runs long after this function has returned.
    return [=](DeviceBench&, S1& service) {
        RestartDeviceType1_In in(service);
        in.setEraseCode(eraseCode);
        in.setChannelNumber(channel);
    };
}

Script<S1> erasingWith(Poco::UInt8 eraseCode, Poco::UInt8 channel, Script<S1> then)
{
    return [=](DeviceBench& b, S1& service) {
        // The request is set first, so that the following script can still override parts of it,
        // as the row with address 0 does.
        erasing(eraseCode, channel)(b, service);
        then(b, service);
    };
}

/// The octets after the APCI of every master reset sent to the device.
std::vector<std::string> masterResetsSent(const DeviceBench& b)
{
    std::vector<std::string> sent;
    for (const Bytes& cemi : b.bench.sentTo(kDevice))
    {
        const std::size_t tpdu = 2u + cemi[1] + 7;
        // The size is tested first, because a connect or disconnect TPDU has a single octet and no
        // second one to read. The mask keeps the two upper APCI bits and drops the connection's
        // numbering, so 03 and 43 both match. The second octet 81 is the master reset, while a
        // plain restart has 80 there.
        if (cemi.size() >= tpdu + 2 && (cemi[tpdu] & 0x03) == 0x03 && cemi[tpdu + 1] == 0x81)
            sent.push_back(hexText(Bytes(cemi.begin() + static_cast<std::ptrdiff_t>(tpdu) + 2, cemi.end())));
    }
    return sent;
}

} // namespace

TEST(RestartDeviceType1Test, OutcomesAgainstTheDevice)
{
    const Outcome badCode = invalid("input.EraseCode");
    const Outcome badChannel = invalid("input.ChannelNumber");
    // The rows fix which erase codes may carry a channel: 2, 5, 6, 7 and 8 are sent with one,
    // while 0, 1, 3 and 4 are refused with any tested channel other than 0. Codes 9 and 255 are
    // refused as such. A refused input sends nothing and leaves both outputs as they were, whereas
    // codes 0 and 8 do go out and the device answers them with error code 2.
    const std::vector<MasterCase> cases{
        {"defaults: confirmed restart", Modes::Both, noScript<S1>(), {}, 0, 0, "01 00"},
        {"erase code 0, channel 0: sent, not supported", Modes::Both, erasing(0, 0), {}, 2, 0, "00 00"},
        {"erase code 0, channel 1", Modes::Both, erasing(0, 1), badChannel, 0xEE, 0xEEEE, ""},
        {"confirmed restart, channel 1", Modes::Both, erasing(1, 1), badChannel, 0xEE, 0xEEEE, ""},
        {"factory reset of channel 3", Modes::Both, erasing(2, 3), {}, 0, 10, "02 03"},
        {"address reset", Modes::Both, erasing(3, 0), {}, 0, 1, "03 00"},
        {"address reset, channel 1", Modes::Both, erasing(3, 1), badChannel, 0xEE, 0xEEEE, ""},
        {"application reset", Modes::Both, erasing(4, 0), {}, 0, 5, "04 00"},
        {"application reset, channel 2", Modes::Both, erasing(4, 2), badChannel, 0xEE, 0xEEEE, ""},
        {"parameter reset of channel 4", Modes::Both, erasing(5, 4), {}, 0, 5, "05 04"},
        {"link reset of channel 5: no such channel", Modes::Both, erasing(6, 5), {}, 3, 0, "06 05"},
        {"factory reset without address, channel 255", Modes::Both, erasing(7, 255), {}, 3, 0, "07 FF"},
        {"erase code 8, channel 3: sent, not supported", Modes::Both, erasing(8, 3), {}, 2, 0, "08 03"},
        {"erase code 9", Modes::Both, erasing(9, 0), badCode, 0xEE, 0xEEEE, ""},
        {"erase code 255", Modes::Both, erasing(255, 0), badCode, 0xEE, 0xEEEE, ""},
        {"access denied", Modes::Both, faultOn<S1>(kMaster, [](Fault& f) { f.negative = true; }), {}, 1, 0,
         "01 00"},
        {"error code 2, process time 0x0010", Modes::Connectionless,
         [](DeviceBench& b, S1&) { answerInstead(b, apciOctets(kMaster), hex("03 A1 02 00 10")); }, {}, 2, 16,
         "01 00"},
        {"answered by another device only", Modes::Connectionless,
         faultOn<S1>(kMaster, [](Fault& f) { f.sender = kBystander; }), kSilent, 0xEE, 0xEEEE, "01 00"},
        {"silent device", Modes::Connectionless, faultOn<S1>(kMaster, [](Fault& f) { f.silent = true; }), kSilent,
         0xEE, 0xEEEE, "01 00"},
        {"address 0", Modes::Connectionless,
         erasingWith(1, 0, [](DeviceBench&, S1& service) { service.setIndividualAddress(0); }),
         invalid("input.IndividualAddress"), 0xEE, 0xEEEE, ""},
    };
    forEachCase(cases, [](const MasterCase& c, bool connected) {
        DeviceBench b;
        auto service = b.service<S1>(connected);
        c.script(b, *service);
        RestartDeviceType1_Out out(*service);
        // Set after the script and directly before the run, so that a later change can only come
        // from the run itself.
        out.setErrorCode(0xEE);
        out.setProcessTime(0xEEEE);

        expectOutcome(outcomeOf([&] { service->run(); }), c.outcome, *service);
        EXPECT_EQ(out.getErrorCode(), c.errorCode);
        // The process time has two octets, the high one first: the answer 03 A1 02 00 10 gives
        // error code 2 and 0x0010, which is 16.
        EXPECT_EQ(out.getProcessTime(), c.processTime);
        // Comparing the whole list also catches a reset sent twice. An empty text has to become an
        // empty list, not a list holding one empty text.
        EXPECT_EQ(masterResetsSent(b), c.sent.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sent});
    });
}

TEST(RestartDeviceType1Test, ShortcutsSendTheirEraseCodes)
{
    const struct
    {
        std::string what;
        std::function<void(S1&)> call;
        std::string sent;
    } cases[] = {
        {"runRestart", [](S1& s) { s.runRestart(kDevice); }, "01 00"},
        {"runFactoryReset", [](S1& s) { s.runFactoryReset(kDevice, 2); }, "02 02"},
        {"runResetIndividualAddress", [](S1& s) { s.runResetIndividualAddress(kDevice); }, "03 00"},
        {"runResetApplicationProgram", [](S1& s) { s.runResetApplicationProgram(kDevice); }, "04 00"},
        {"runResetParameter", [](S1& s) { s.runResetParameter(kDevice, 3); }, "05 03"},
        {"runResetLinks", [](S1& s) { s.runResetLinks(kDevice, 5); }, "06 05"},
        {"run", [](S1& s) { s.run(kDevice, 7, 1); }, "07 01"},
    };
    // One service runs all the shortcuts in turn, so each also meets the channel left by the one
    // before it. After 02 02 the address reset must send 03 00; with the old channel 2 it would be
    // refused as an invalid input.
    DeviceBench b;
    auto service = b.service<S1>(false);
    // A channel left over from an earlier run does not reach a shortcut without a channel.
    RestartDeviceType1_In(*service).setChannelNumber(9);
    std::vector<std::string> want;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        expectOutcome(outcomeOf([&] { c.call(*service); }), {}, *service);
        want.push_back(c.sent);
    }
    // Compared once after the loop, in order, so an additional or missing reset in any of the
    // calls shows up here.
    EXPECT_EQ(masterResetsSent(b), want);
}

TEST(RestartDeviceType1Test, AConfirmedRestartLeavesProgrammingMode)
{
    DeviceBench b;
    inProgrammingMode(*b.device);
    auto service = b.service<S1>(true);
    service->runRestart(kDevice);
    EXPECT_FALSE(b.device->withState([](DeviceState& s) { return s.programmingMode; }));
    // The device notes the erase code and the channel of each reset, here 1 and 0, and exactly one
    // entry is expected.
    EXPECT_EQ(b.device->withState([](DeviceState& s) { return s.masterResets; }),
              (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{1, 0}}));
}
