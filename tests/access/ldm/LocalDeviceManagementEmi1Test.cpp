/*
 * Checks the EMI1 form of local device management against a simulated interface whose settings are
 * memory cells. A call on the management object becomes a set or get telegram, the port converts
 * its code for the wire, and the simulated interface stores or answers it. The tests then compare
 * three things: the cell, the value returned and the exact telegrams. Opening the port already
 * causes traffic, so tests that compare telegrams take the log once beforehand. Faults are made by
 * protecting cells or by scripting an answer in place of the real one.
 */
#include "LdmTestSupport.h"
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/ldm/LocalDeviceManagementEmi1.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"
#include "support/SimulatedEmi1Interface.h"
#include "support/TelegramBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace tarvo;
using access::LocalDeviceManagementEmi1;
using test::expectError;
using test::hex;
using test::hexText;
using test::SimulatedEmi1Interface;
using test::SimulatedRemoteDevices;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The cell is two octets long with the high octet first, so the stored 03 10 is read as mask
// version 0x0310.
constexpr std::uint16_t kMaskVersionCell = 0x004E;

/// An EMI1 interface (TP USB v1, whose error flags and address-table length are reset when
/// the port opens) behind a port that speaks EMI1 on its wire.
struct Emi1Bench
{
    Emi1Bench()
    {
        port.bus.addModel(remote);
        port.bus.addModel(memory);
        // Must be set before open, which reads the mask version from this cell.
        memory->set(kMaskVersionCell, {0x03, 0x10});
        port.open();
    }
    // Closes the port while the log and both bus models still exist, as members are destroyed only
    // after this body.
    ~Emi1Bench() { port.close(); }

    LocalDeviceManagementEmi1& ldm()
    {
        // The cast to a reference throws std::bad_cast if the manager chose another
        // implementation, so a wrong choice fails the test at once. The object belongs to the
        // manager; the reference does not keep it alive.
        return dynamic_cast<LocalDeviceManagementEmi1&>(*port.getLocalDeviceManager().getManagementImpl());
    }
    /// The wire telegrams since the last call, as text.
    std::vector<std::string> wire()
    {
        std::vector<std::string> out;
        for (const Bytes& telegram : log.take())
            out.push_back(hexText(telegram));
        return out;
    }
    /// The next PC_GetValue.req of the cell is answered with `answer` instead (once).
    void answerOnce(std::uint16_t address, Bytes answer)
    {
        // The flag is shared so that copies of the predicate use the same one, and atomic because
        // the predicate may run on another thread than the test.
        auto used = std::make_shared<std::atomic<bool>>(false);
        remote->script(
            [address, used](const Bytes& b) {
                // The size is checked before octets 2 and 3 are joined to the address: 4C 02 00 4E
                // gives 0x004E. The exchange stands last, so only a request for this very cell
                // uses up the single answer; it returns the old value, false the first time and
                // true from then on.
                return b.size() >= 4 && b[0] == SimulatedEmi1Interface::GetValueReq &&
                       ((b[2] << 8) | b[3]) == address && !used->exchange(true);
            },
            {{std::move(answer)}});
    }

    std::shared_ptr<SimulatedRemoteDevices> remote = std::make_shared<SimulatedRemoteDevices>();
    std::shared_ptr<SimulatedEmi1Interface> memory = std::make_shared<SimulatedEmi1Interface>();
    test::SimulatedBusPort port{test::SimulatedBusPort::EmiInterface{1}};
    // Declared after the port because it refers to the port's bus. It starts at zero, so the first
    // take also returns the telegrams of the opening.
    test::WireLog log{port.bus};
};

} // namespace

TEST(LocalDeviceManagementEmi1Test, RequestTelegramsInThePortsCodes)
{
    // These are the port's codes, A6 and AC; on the wire the same requests carry 46 and 4C. After
    // the code come the length, the address with its high octet first and, for a set, the data. A
    // get has only the number of octets wanted.
    EXPECT_EQ("A6 02 01 17 11 05",
              hexText(LocalDeviceManagementEmi1::buildPcSetValueTelegram(0x0117, {0x11, 0x05})->getBuffer()));
    EXPECT_EQ("AC 02 00 4E", hexText(LocalDeviceManagementEmi1::buildPcGetValueTelegram(0x004E, 2)->getBuffer()));
    EXPECT_EQ("A6 01 00 60 90",
              hexText(LocalDeviceManagementEmi1::buildPcSetValueTelegram(0x0060, {0x90})->getBuffer()));
}

TEST(LocalDeviceManagementEmi1Test, SystemStatesOfTheLayers)
{
    // Each pair is checked in both directions, so the two conversions must stay inverse to each
    // other for these four layers.
    const std::pair<unsigned int, unsigned int> states[] = {{1, 0x12}, {2, 0x90}, {8, 0x96}, {16, 0x1E}};
    for (const auto& [layer, state] : states)
    {
        EXPECT_EQ(state, LocalDeviceManagementEmi1::convertToEmi1Layer(layer));
        EXPECT_EQ(layer, LocalDeviceManagementEmi1::convertFromEmi1Layer(state));
    }
    // Values without a system state must throw; layer 0 and layer 4 show that neither an empty
    // value nor a gap between valid layers is rounded to a neighbour.
    for (unsigned int layer : {0u, 4u, 32u, 0x8000u})
        EXPECT_THROW(LocalDeviceManagementEmi1::convertToEmi1Layer(layer), access::UnsupportedLayerException);
    EXPECT_THROW(LocalDeviceManagementEmi1::convertFromEmi1Layer(0x2E), access::UnsupportedLayerException);
}

TEST(LocalDeviceManagementEmi1Test, OpeningSetsTheLayerAndResetsErrorFlagsAndTableLength)
{
    Emi1Bench bench;
    EXPECT_EQ(1u, bench.port.getProtocol());
    EXPECT_EQ(1u, bench.port.getLayer());
    EXPECT_EQ(0x0310u, bench.port.getMaskVersion());
    EXPECT_EQ(15u, bench.port.getMaxApduLength());
    // Layer 1 is stored as its system state 0x12, not as the number 1.
    EXPECT_EQ(Bytes{0x12}, bench.memory->get(0x0060, 1));
    EXPECT_EQ(Bytes{0xFF}, bench.memory->get(0x010D, 1));
    EXPECT_EQ(Bytes{0x00}, bench.memory->get(0x0116, 1));
    // Every exchange on the wire is in EMI1 codes: layer write and check, mask version,
    // error flags, table length.
    EXPECT_EQ((std::vector<std::string>{"46 01 00 60 12", "4C 01 00 60", "4C 02 00 4E", "46 01 01 0D FF", "4C 01 01 0D",
                                        "46 01 01 16 00", "4C 01 01 16"}),
              bench.wire());
}

TEST(LocalDeviceManagementEmi1Test, CheckedSettingsOfTheMemoryMap)
{
    // One row describes a setting from both sides: the value passed to the calls and the octets
    // expected in memory. The failure text is the one for a read-back that differs from what was
    // written.
    struct Setting
    {
        const char* name;
        std::uint16_t address;
        unsigned int value;
        const char* cells;
        const char* failure;
        std::function<void(LocalDeviceManagementEmi1&, unsigned int)> write;
        std::function<unsigned int(LocalDeviceManagementEmi1&)> read;
    };
    // The octets show the width of a setting: 0x1105 takes two cells, 11 05, while the error
    // flags, the table length and the manufacturer id take one cell each.
    const Setting settings[] = {
        {"individual address", 0x0117, 0x1105, "11 05", "Individual address was not written",
         [](auto& m, unsigned v) { m.writeIndividualAddress(v); }, [](auto& m) { return m.readIndividualAddress(); }},
        {"PL domain address", 0x0102, 0x00AB, "00 AB", "Domain address was not written",
         [](auto& m, unsigned v) { m.writePlDomainAddress(v); }, [](auto& m) { return m.readPlDomainAddress(); }},
        {"error flags", 0x010D, 0x7F, "7F", "Error flags was not written",
         [](auto& m, unsigned v) { m.writeErrorFlags(v); }, [](auto& m) { return m.readErrorFlags(); }},
        {"address table length", 0x0116, 3, "03", "Address table length was not written",
         [](auto& m, unsigned v) { m.writeAddressTableLength(v); }, [](auto& m) { return m.readAddressTableLength(); }},
        {"manufacturer id", 0x0104, 0xC5, "C5", "Manufacturer id was not written",
         [](auto& m, unsigned v) { m.writeManufacturerId(static_cast<unsigned short>(v)); },
         [](auto& m) { return static_cast<unsigned int>(m.readManufacturerId()); }},
    };
    for (const Setting& setting : settings)
    {
        SCOPED_TRACE(setting.name);
        // A new bench for each row, because the cells protected at the end of a row would disturb
        // the next.
        Emi1Bench bench;
        // Discards the telegrams of the opening, so that the comparison below sees this setting
        // alone.
        bench.wire();
        setting.write(bench.ldm(), setting.value);
        const Bytes cells = hex(setting.cells);
        EXPECT_EQ(cells, bench.memory->get(setting.address, cells.size()));
        EXPECT_EQ(setting.value, setting.read(bench.ldm()));
        // Splits the address into its octets for the expected text: 0x0117 becomes 01 17.
        const std::string address = hexText(
            {static_cast<std::uint8_t>(setting.address >> 8), static_cast<std::uint8_t>(setting.address & 0xFF)});
        const std::string length = hexText({static_cast<std::uint8_t>(cells.size())});
        // Three telegrams are expected: the write, the check that the write makes itself, and the
        // separate read. For the individual address these are 46 02 01 17 11 05 and then 4C 02 01
        // 17 twice.
        EXPECT_EQ((std::vector<std::string>{"46 " + length + " " + address + " " + setting.cells,
                                            "4C " + length + " " + address, "4C " + length + " " + address}),
                  bench.wire());

        // An interface that keeps its old value fails the read-back.
        bench.memory->protect(setting.address, cells.size());
        // The value must differ from the one kept in the protected cells. Writing 0x1105 again
        // would read back as 0x1105 and no error would be raised, so 0x1106 is written.
        expectError<access::WriteLocalDeviceMgmtException>([&] { setting.write(bench.ldm(), setting.value + 1); }, 4104,
                                                           setting.failure);
    }
}

TEST(LocalDeviceManagementEmi1Test, IndividualAddressOnTheWireAndThroughThePort)
{
    Emi1Bench bench;
    bench.wire();
    // The sent-packet signal fires on the port's notification worker.
    std::mutex mutex;
    // The mutex and the list are declared before the connection, so the slot is disconnected
    // before the things it uses are destroyed.
    std::vector<std::string> handed;
    boost::signals2::scoped_connection sent =
        bench.port.getPacketSignalTx().connect([&](std::shared_ptr<connector::Packet> p) {
            std::lock_guard<std::mutex> lock(mutex);
            handed.push_back(hexText(p->getBuffer()));
        });
    bench.port.setIndividualAddress(0x1105);
    EXPECT_EQ(0x1105u, bench.port.getIndividualAddress());
    // One write and its check are all the traffic. The following getIndividualAddress sends
    // nothing, so the port answers it without asking the interface again.
    EXPECT_EQ((std::vector<std::string>{"46 02 01 17 11 05", "4C 02 01 17"}), bench.wire());
    // Signals of the open sequence may still be on their way: look for the telegram itself.
    EXPECT_TRUE(test::eventually([&] {
        std::lock_guard<std::mutex> lock(mutex);
        // The signal carries the port's own code A6, while the wire log above shows 46 for the
        // same request.
        return std::find(handed.begin(), handed.end(), "A6 02 01 17 11 05") != handed.end();
    })) << "the port converts at its boundary";

    // The cell now holds 11 06 and refuses changes, so writing 0x1105 is confirmed by nothing but
    // a differing read-back.
    bench.memory->set(0x0117, {0x11, 0x06});
    bench.memory->protect(0x0117, 2);
    expectError<access::WriteLocalDeviceMgmtException>([&] { bench.ldm().writeIndividualAddress(0x1105); }, 4104,
                                                       "Individual address was not written");
}

TEST(LocalDeviceManagementEmi1Test, TheFirstAnswerIsJudged)
{
    Emi1Bench bench;
    EXPECT_EQ(0x0310u, bench.ldm().readMaskVersion());
    // Two ways to be wrong: the first answer names the cell 0x004F instead of 0x004E, the second
    // has one octet where two were asked for.
    const Bytes wrongAnswers[] = {SimulatedEmi1Interface::getValueCon(0x004F, {0x03, 0x10}),
                                  SimulatedEmi1Interface::getValueCon(kMaskVersionCell, {0x03})};
    for (const Bytes& answer : wrongAnswers)
    {
        SCOPED_TRACE(hexText(answer));
        // The scripted answer serves one request only, so the next round of the loop starts
        // without a leftover.
        bench.answerOnce(kMaskVersionCell, answer);
        expectError<access::InvalidTelegramException>([&] { bench.ldm().readMaskVersion(); }, 4118, "");
    }
    // Unanswered requests end in the wait's own time-out.
    bench.remote->script([](const Bytes& b) { return b[0] == SimulatedEmi1Interface::GetValueReq; }, {});
    // The exception is Poco's own type, not one of the access exceptions expected above, so
    // callers of readData must be ready for both.
    EXPECT_THROW(bench.ldm().readData(0x0060, 1), Poco::TimeoutException);
}

TEST(LocalDeviceManagementEmi1Test, LayerWriteIsRetriedOnce)
{
    // Captures one logger from before the opening, so the check for an empty log below also covers
    // the layer write made by open.
    test::LogCapture log{{"knx.access.LocalDeviceManagementEmi1"}};
    Emi1Bench bench;
    bench.wire();
    EXPECT_EQ(2u, bench.ldm().writeLayer(2));
    EXPECT_EQ(Bytes{0x90}, bench.memory->get(0x0060, 1));
    EXPECT_EQ(2u, bench.ldm().readLayer());
    // The first get is the check within writeLayer, the second comes from readLayer.
    EXPECT_EQ((std::vector<std::string>{"46 01 00 60 90", "4C 01 00 60", "4C 01 00 60"}), bench.wire());
    EXPECT_TRUE(log.texts().empty());

    // A failed first check: warning, retry after the pause, success.
    bench.answerOnce(0x0060, SimulatedEmi1Interface::getValueCon(0x0060, {0x90}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(1u, bench.ldm().writeLayer(1));
    // Proves that the second attempt does not follow at once: a pause of at least 50 ms lies
    // between the two.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ((std::vector<std::string>{"writeLayer, Write local device management failed: Layer was not written",
                                        "Retry writeLayer"}),
              log.texts());
    // Two attempts of two telegrams each, a write and its check.
    EXPECT_EQ(4u, bench.wire().size());

    // Two failures: the second attempt's error reaches the caller.
    log.channel().clear();
    // The cell keeps 0x12 for layer 1, so both attempts to write 0x90 read back the old state.
    bench.memory->protect(0x0060, 1);
    expectError<access::WriteLocalDeviceMgmtException>([&] { bench.ldm().writeLayer(2); }, 4104,
                                                       "Layer was not written");
    EXPECT_EQ(1u, log.count("Retry writeLayer"));
    EXPECT_EQ(2u, log.count("writeLayer, "));
    // The limit is logged once, after the second failure, and there is no third attempt, as the
    // four telegrams below confirm.
    EXPECT_EQ(1u, log.count("MaxLinkLayerRetries reached"));
    EXPECT_EQ(4u, bench.wire().size());

    // Layers without a system state fail before anything is sent, as does an unknown state.
    EXPECT_THROW(bench.ldm().writeLayer(4), access::UnsupportedLayerException);
    EXPECT_THROW(bench.ldm().writeLayer(32), access::UnsupportedLayerException);
    EXPECT_TRUE(bench.wire().empty());
    // The cell is still protected against writes from the bus; set changes it from the test's side
    // nevertheless. The state 0x2E belongs to no layer, so the read must throw instead of
    // returning a guess.
    bench.memory->set(0x0060, {0x2E});
    EXPECT_THROW(bench.ldm().readLayer(), access::UnsupportedLayerException);
}

TEST(LocalDeviceManagementEmi1Test, ManufacturerIdHasOneOctet)
{
    Emi1Bench bench;
    bench.wire();
    // 0x0100 is the smallest value that needs a second octet. It is refused before anything is
    // sent, so no truncated id of 00 can reach the interface.
    expectError<access::WriteLocalDeviceMgmtException>([&] { bench.ldm().writeManufacturerId(0x0100); }, 4104,
                                                       "System 1 supports only one byte manufacturer id");
    EXPECT_TRUE(bench.wire().empty());
    // The largest value that still fits. Only the first telegram is compared, as the check that
    // follows it is covered by the table of settings.
    bench.ldm().writeManufacturerId(0x00FF);
    EXPECT_EQ("46 01 01 04 FF", bench.wire().front());
}

TEST(LocalDeviceManagementEmi1Test, SettingsAnEmi1InterfaceDoesNotHave)
{
    Emi1Bench bench;
    bench.wire();
    auto& m = bench.ldm();
    // Empty arguments are enough here, because the calls are expected to throw before they use
    // them.
    Bytes bytes;
    std::vector<unsigned short> words;
    std::string text;
    // The calls are wrapped in functions so that nothing runs while the table is built. The
    // messages are compared as whole strings, spaces included.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Read supported layers is not supported in EMI1", [&] { m.readSupportedLayers(); }},
        {"Media types is not supported in EMI1", [&] { m.readMediaTypes(); }},
        {"RF domain address is not supported in EMI1", [&] { m.writeRfDomainAddress(bytes); }},
        {"RF domain address is not supported in EMI1", [&] { m.readRfDomainAddress(bytes); }},
        {"Serial Number is not supported in EMI1", [&] { m.writeSerialNumber(bytes); }},
        {"Serial Number is not supported in EMI1", [&] { m.readSerialNumber(bytes); }},
        {"KNXNet/IP individual address is not supported in EMI1", [&] { m.writeIndividualAddressKnxNetIp(1); }},
        {"KNXNet/IP individual address is not supported in EMI1", [&] { m.readIndividualAddressKnxNetIp(); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI1",
         [&] { m.writeAdditionalIndividualAddresses(words); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI1",
         [&] { m.readAdditionalIndividualAddresses(words); }},
        {"KNXNet/IP additional individual addresses is not supported in EMI1",
         [&] { m.writeAdditionalIndividualAddress(0, 1); }},
        {"MAC address is not supported in EMI1", [&] { m.readMacAddress(bytes); }},
        {"Device name  is not supported in EMI1", [&] { m.writeDeviceName(text); }},
        {"Device name is not supported in EMI1", [&] { m.readDeviceName(text); }},
        {"Programming mode is not supported in EMI1", [&] { m.writeProgrammingMode(true); }},
        {"Programming mode is not supported in EMI1", [&] { m.readProgrammingMode(); }},
    };
    for (const auto& [message, call] : cases)
        expectError<access::UnsupportedLocalDeviceMgmtPropertyException>(call, 4103, message);
    // The length is a fixed 15 that needs no request, and restart returns without sending
    // anything.
    EXPECT_EQ(15u, m.readMaxApduLength());
    m.restart();
    // Nothing was sent since the log was taken at the top, which covers the whole table of calls
    // as well as the two above.
    EXPECT_TRUE(bench.wire().empty());
}
