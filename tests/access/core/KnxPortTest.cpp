/*
 * Runs KnxPort against a simulated interface and checks what callers can observe: property values,
 * error codes, exceptions, recorded events and log messages. The masks and read-back values set on
 * the port decide what open() negotiates, while models attached to its bus answer the telegrams it
 * sends. The event recorder needs signals enabled and sees events with a delay, so tests wait for
 * an event, or let a short time pass before they assert that one is absent. The later tests deal
 * with the re-initialisation that a local reset starts on its own thread; their port subclasses
 * count layer writes and hold them up, which puts a second reset, a stop or a failed thread start
 * at a known moment.
 */
#include "access/core/AccessPortException.h"
#include "access/core/KnxPacket.h"
#include "access/core/KnxPort.h"
#include "access/ldm/LocalDeviceManagementEmiC.h"
#include "knx/KnxLayer.h"
#include "support/CapturingChannel.h"
#include "support/EventRecorder.h"
#include "support/Eventually.h"
#include "support/LogCapture.h"
#include "support/RecordingPort.h"
#include "support/SimulatedBusPort.h"
#include "utility/PropertyMeta.h"

#include <Poco/Logger.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

using namespace tarvo;
using access::KnxPort;
using test::SimulatedBusPort;
using test::SimulatedPropertyTable;
using utility::PropertyMeta;

namespace {

std::vector<std::string> enumTexts(const KnxPort& port, const std::string& key)
{
    // The texts keep the order in which the port lists its values, so callers can compare order as
    // well as content.
    PropertyMeta::EnumItems items;
    PropertyMeta::getEnumValues(port, key, items);
    std::vector<std::string> texts;
    for (const auto& item : items)
        texts.push_back(item.first);
    return texts;
}

/// A simulated interface whose properties answer the cEMI local device management.
struct Bench
{
    Bench()
    {
        // Has to precede the telegrams of a test, since the recorder learns of them through the
        // port's signals.
        port.enableSignals(true);
        port.bus.addModel(confirmations);
        port.bus.addModel(table);
        // Arguments are object, property, element size and the bytes, high byte first: {0x07,
        // 0xB0} is read back as mask 0x07B0. Tests override single entries before open(), which is
        // when the port reads them.
        table->set(0, 83, 2, {0x07, 0xB0});     // mask version, TP
        table->set(0, 56, 2, {0x00, 0xFE});     // max APDU 254
        table->set(8, 51, 2, {0x00, 0x02});     // medium TP
        table->set(8, 52, 1, {0x00});           // link layer
        table->set(8, 64, 2, {0x00, 0x07});     // link, busmonitor, raw
    }
    ~Bench()
    {
        // A test may have closed the port itself, or its open() may have failed, hence the check.
        if (port.isOpen())
            port.close();
    }

    std::shared_ptr<test::SimulatedConfirmations> confirmations = std::make_shared<test::SimulatedConfirmations>();
    std::shared_ptr<SimulatedPropertyTable> table = std::make_shared<SimulatedPropertyTable>();
    SimulatedBusPort port;
    // Declared after the port because it is built from it; members are destroyed in reverse order,
    // so the recorder also goes before the port it listens to.
    test::EventRecorder events{port};
};

std::shared_ptr<access::KnxPacket> lDataReq()
{
    // A cEMI frame: message code 0x11 (L_Data.req), no additional information, two control bytes,
    // source 1.1.1, destination 1.1.5, then length 1 and two bytes of payload.
    return std::make_shared<access::KnxPacket>(
        std::vector<std::uint8_t>{0x11, 0x00, 0xBC, 0x60, 0x11, 0x01, 0x11, 0x05, 0x01, 0x00, 0x00});
}

} // namespace

TEST(KnxPortTest, FreshPortHoldsTheDefaultsAndLeavesInterfaceKeysEmpty)
{
    SimulatedBusPort port;
    EXPECT_EQ(1000u, port.getLDataConfirmTimeout());
    EXPECT_FALSE(port.isLazyConfirm());
    EXPECT_TRUE(port.isAutoReinitializeAfterReset());
    EXPECT_TRUE(port.isFilterRfDomainAddressEnabled());
    EXPECT_FALSE(port.isRouteTransportPacketEnabled());
    EXPECT_EQ("", port.getKeyringId());
    EXPECT_EQ(0u, port.getKnxBusState());
    EXPECT_FALSE(PropertyMeta::isVisible(port, KnxPort::FilterRfDomainAddress));
    // These values come from the interface, so before an open they are empty rather than set to
    // some default that could be mistaken for an answer.
    for (const std::string* key : {&KnxPort::Protocol, &KnxPort::Layer, &KnxPort::MaskVersion, &KnxPort::MediaTypes})
        EXPECT_TRUE(port.isEmpty(*key)) << *key;
    EXPECT_TRUE(PropertyMeta::isReadOnly(port, KnxPort::KnxBusState));
    EXPECT_EQ("L-Data.con Timeout (ms)", PropertyMeta::getDescription(port, KnxPort::LDataConfirmTimeout, ""));
}

TEST(KnxPortTest, ProtocolAndLayerEnumerationsFollowTheSupportedMasks)
{
    SimulatedBusPort port;
    // Without an open the port has not learnt a protocol mask and offers the three real protocols.
    EXPECT_EQ((std::vector<std::string>{"EMI 1", "EMI 2", "cEMI"}), enumTexts(port, KnxPort::Protocol));

    // The masks are read bit by bit: 0x14 is 4 + 16, giving cEMI and None; 0x8023 is 0x8000 + 32 +
    // 2 + 1, giving four layers.
    port.supportedProtocols = 0x14;
    port.supportedLayers = 0x8023;
    // open() writes its chosen protocol and compares it with what is read back, so this must equal
    // the choice, here cEMI (4).
    port.readProtocol = 4;
    port.open();
    EXPECT_EQ((std::vector<std::string>{"cEMI", "None"}), enumTexts(port, KnxPort::Protocol));
    const auto layers = enumTexts(port, KnxPort::Layer);
    ASSERT_EQ(4u, layers.size());
    // Layer 0x8000 is listed ahead of the others although it is the highest bit; the rest follow
    // in ascending order.
    EXPECT_EQ(knx::KnxLayer::getDescription(0x8000), layers[0]);
    EXPECT_EQ(knx::KnxLayer::getDescription(1), layers[1]);
    EXPECT_EQ(knx::KnxLayer::getDescription(2), layers[2]);
    EXPECT_EQ(knx::KnxLayer::getDescription(32), layers[3]);
    port.close();
}

TEST(KnxPortTest, BusStateRaisesEachChangeOnceAndUnknownSilently)
{
    SimulatedBusPort port;
    port.enableSignals(true);
    test::EventRecorder events(port);
    port.notifyBusState(KnxPort::KnxBusStates::Connected);
    port.notifyBusState(KnxPort::KnxBusStates::Connected);
    port.notifyBusState(KnxPort::KnxBusStates::Unknown);
    port.notifyBusState(KnxPort::KnxBusStates::Disconnected);
    // Waiting for the event of the last change first means that a second Connected event, had
    // there been one, would be in the list when it is counted.
    ASSERT_TRUE(events.waitFor(KnxPort::EventBusDisconnected));
    EXPECT_EQ(1u, port.getKnxBusState());
    const auto all = events.events();
    EXPECT_EQ(1, std::count(all.begin(), all.end(), KnxPort::EventBusConnected));
}

TEST(KnxPortTest, WritePropertyGoesThroughTheSettersAndGuardsReadOnlyKeys)
{
    SimulatedBusPort port;
    // Only protocol 1 is allowed, so writing 4 through the generic property call must fail in the
    // same check as setProtocol(), and must leave the key empty.
    port.supportedProtocols = 0x01;
    EXPECT_THROW(port.writeProperty(KnxPort::Protocol, 4), access::UnsupportedProtocolException);
    EXPECT_TRUE(port.isEmpty(KnxPort::Protocol));
    port.writeProperty(KnxPort::LazyConfirm, true);
    EXPECT_TRUE(port.isLazyConfirm());
    try
    {
        port.writeProperty(KnxPort::MaskVersion, 0x0705);
        FAIL() << "read-only key written";
    }
    catch (const Poco::Exception& e)
    {
        // The message has to name the key, so that a caller writing many properties can tell which
        // one was refused.
        EXPECT_NE(std::string::npos, e.message().find("knx.mask_version"));
    }
    port.setKeyringId("project");
    // The keyring id counts as a secret and is emptied along with the others.
    port.removeSecrets();
    EXPECT_EQ("", port.getKeyringId());

    std::set<std::string> keys;
    port.getPersistentPropertyKeys(keys);
    // These are the settings a saved connection must carry; a key dropped from the set would
    // silently return to its default after loading.
    for (const std::string* key : {&KnxPort::LDataConfirmTimeout, &KnxPort::LazyConfirm,
                                   &KnxPort::AutoReinitializeAfterReset, &KnxPort::FilterRfDomainAddress,
                                   &KnxPort::Protocol, &KnxPort::Layer, &KnxPort::RouteTransportPacket,
                                   &KnxPort::KeyringId})
        EXPECT_EQ(1u, keys.count(*key)) << *key;
}

// One row of the negotiation table: the two masks go in, the other fields are the expected
// outcome. The error code decides which branch a row takes, and protocol also serves as the value
// the interface reads back.
struct SelectionCase
{
    unsigned int protocols;
    unsigned int layers;
    unsigned int protocol; // 0: the open fails
    unsigned int layer;
    unsigned int errorCode;
    const char* message;
};

TEST(KnxPortTest, OpenChoosesThePreferredProtocolAndLayer)
{
    // The rows show the order of preference. Protocol 4 wins over 1 and 1 over 2: mask 0x07 gives
    // 4, 0x03 gives 1. For layers the lowest of 1, 2 and 4 wins: mask 0x06 gives 2. Masks holding
    // only 0x10 or 0x8000 offer nothing open() will choose, and the messages print them in
    // decimal. In the last row the protocol is still agreed on, and only the layer fails.
    const SelectionCase cases[] = {
        {0x07, 0x07, 4, 1, 0, ""},
        {0x03, 0x07, 1, 1, 0, ""},
        {0x02, 0x07, 2, 1, 0, ""},
        {0x04, 0x06, 4, 2, 0, ""},
        {0x04, 0x04, 4, 4, 0, ""},
        {0x10, 0x07, 0, 0, 4131, "supported protocols 16"},
        {0x04, 0x8000, 4, 0, 4132, "supported layers 32768"},
    };
    for (const SelectionCase& c : cases)
    {
        SCOPED_TRACE(c.protocols);
        // A new bench for each row, so that no protocol, layer or error code is carried over from
        // the row before.
        Bench bench;
        bench.port.supportedProtocols = c.protocols;
        bench.port.supportedLayers = c.layers;
        bench.port.readProtocol = c.protocol;
        if (c.errorCode == 0)
        {
            bench.port.open();
            EXPECT_EQ(c.protocol, bench.port.getProtocol());
            EXPECT_EQ(c.layer, bench.port.getLayer());
            continue;
        }
        try
        {
            bench.port.open();
            ADD_FAILURE() << "open succeeded";
        }
        catch (const Poco::Exception& e)
        {
            EXPECT_EQ(static_cast<int>(c.errorCode), e.code());
            EXPECT_EQ(c.message, e.message());
        }
        EXPECT_EQ(c.errorCode, bench.port.getLastErrorCode());
        // Event 0 reports an error; it must come in addition to the exception and the stored error
        // code.
        EXPECT_TRUE(bench.events.waitFor(0));
    }
}

TEST(KnxPortTest, ProtocolReadBackMismatchKeepsPortAndManagerOnTheOldProtocol)
{
    Bench bench;
    // From mask 0x03 open() prefers protocol 1, but the interface then reports 2, which makes the
    // read-back check fail.
    bench.port.supportedProtocols = 0x03;
    bench.port.readProtocol = 2;
    try
    {
        bench.port.open();
        FAIL() << "open succeeded";
    }
    catch (const access::ProtocolWriteValidationException& e)
    {
        EXPECT_EQ(4102, e.code());
        EXPECT_EQ("write 1, read 2", e.message());
    }
    // A failed first choice leaves nothing behind: neither a protocol value nor a management
    // implementation for the protocol that was refused.
    EXPECT_TRUE(bench.port.isEmpty(KnxPort::Protocol));
    EXPECT_EQ(nullptr, bench.port.getLocalDeviceManager().getManagementImpl());

    // With a protocol in force, a failed switch returns the manager to it.
    bench.port.readProtocol = 1;
    bench.port.setProtocol(1);
    ASSERT_TRUE(std::dynamic_pointer_cast<SimulatedBusPort::StandIn<1>>(
        bench.port.getLocalDeviceManager().getManagementImpl()));
    bench.port.readProtocol = 1;
    // The interface still reads back 1 after 2 was written. Port and manager must both stay on 1;
    // if only one of them went back, management requests would be built for the wrong protocol.
    EXPECT_THROW(bench.port.setProtocol(2), access::ProtocolWriteValidationException);
    EXPECT_EQ(1u, bench.port.getProtocol());
    EXPECT_TRUE(std::dynamic_pointer_cast<SimulatedBusPort::StandIn<1>>(
        bench.port.getLocalDeviceManager().getManagementImpl()));
}

TEST(KnxPortTest, OpenEndToEndOverTheSimulatedInterface)
{
    Bench bench;
    // Makes the port fetch its values by telegram from the property table, which the checks of the
    // sent telegrams depend on.
    bench.port.askInterface = true;
    // 0x27 is 1 + 2 + 4 + 32. Layer 1 is chosen at open, and bit 32 is what makes the local
    // transport layer available.
    bench.port.supportedLayers = 0x27;
    bench.port.open();
    EXPECT_EQ(4u, bench.port.getProtocol());
    EXPECT_EQ(1u, bench.port.getLayer());
    EXPECT_EQ(2u, bench.port.getMediaTypes());
    EXPECT_EQ(254u, bench.port.getMaxApduLength());
    EXPECT_TRUE(bench.port.isLocalTransportLayerSupported());
    // The medium is TP, so the RF domain address has no meaning here; its filter is hidden and its
    // key does not exist.
    EXPECT_FALSE(PropertyMeta::isVisible(bench.port, KnxPort::FilterRfDomainAddress));
    EXPECT_FALSE(bench.port.hasPropertyKey(KnxPort::RfDomainAddress));
    // Layer write (F6 8/52), its read-back, media and APDU reads went to the interface.
    const auto sent = bench.port.bus.sent();
    ASSERT_GE(sent.size(), 4u);
    // The bytes are the message code (0xF6 write, 0xFC read), object type 0x0008, instance 1,
    // property 0x34 = 52, then one element from index 1 packed as 0x10 0x01. The write ends with
    // 0x00, the interface's value for layer 1.
    EXPECT_EQ((std::vector<std::uint8_t>{0xF6, 0x00, 0x08, 0x01, 0x34, 0x10, 0x01, 0x00}), sent[0]);
    EXPECT_EQ((std::vector<std::uint8_t>{0xFC, 0x00, 0x08, 0x01, 0x34, 0x10, 0x01}), sent[1]);

    // The local transport layer switch saves and restores the layer.
    bench.table->set(8, 52, 1, {0x00});
    bench.port.enableLocalTransportLayer(true);
    // The port's layer number and the interface's value differ: layer 32 is stored as 0x06 in
    // property 8/52. Switching off goes back to layer 1, the one in force before.
    EXPECT_EQ(32u, bench.port.getLayer());
    EXPECT_EQ(std::vector<std::uint8_t>{0x06}, bench.table->get(8, 52));
    bench.port.enableLocalTransportLayer(false);
    EXPECT_EQ(1u, bench.port.getLayer());
}

TEST(KnxPortTest, FailedLayerWriteRestoresTheOldLayer)
{
    Bench bench;
    bench.port.askInterface = true;
    bench.port.supportedLayers = 0x07;
    bench.port.open();
    ASSERT_EQ(1u, bench.port.getLayer());
    // The last argument makes the table refuse writes to this property, so setLayer(2) gets a
    // negative answer.
    bench.table->set(8, 52, 1, {0x00}, false);
    EXPECT_THROW(bench.port.setLayer(2), access::WriteLocalDeviceMgmtException);
    // The property must keep showing 1, the layer the interface is really on, and not the 2 that
    // was asked for.
    EXPECT_EQ(1u, bench.port.getProperty(KnxPort::Layer).convert<unsigned int>());
    EXPECT_EQ(4104u, bench.port.getLastErrorCode());
    // Layer 8 is not in mask 0x07, so this fails as unsupported, with a different exception from a
    // write the interface refused.
    EXPECT_THROW(bench.port.setLayer(8), access::UnsupportedLayerException);
}

TEST(KnxPortTest, MaximumApduLengthBelowTheStandardBecomesFifteen)
{
    // 15 is the lower limit: a reported 14 is raised to 15, while 15 and 254 pass unchanged. The
    // length is read during open(), so each value needs its own bench with the table set
    // beforehand.
    for (auto [reported, expected] : {std::pair<unsigned, unsigned>{14, 15}, {254, 254}, {15, 15}})
    {
        Bench bench;
        bench.port.askInterface = true;
        bench.table->set(0, 56, 2, {0x00, static_cast<std::uint8_t>(reported)});
        bench.port.open();
        EXPECT_EQ(expected, bench.port.getMaxApduLength()) << reported;
    }
    Bench unreadable;
    unreadable.port.askInterface = true;
    unreadable.table->set(0, 56, 2, {}); // element 1 missing: negative answer
    unreadable.port.open();
    // A negative answer does not make open() fail; the port falls back to the same lower limit.
    EXPECT_EQ(15u, unreadable.port.getMaxApduLength());
}

TEST(KnxPortTest, ConfirmationWaitOutcomes)
{
    Bench bench;
    bench.port.waitForConfirm = true;
    bench.port.open();
    // Bounds each wait below: long enough for the simulated confirmation, short enough that a
    // time-out does not slow the test much.
    bench.port.setLDataConfirmTimeout(300);

    bench.port.send(lDataReq());
    EXPECT_TRUE(bench.events.waitFor(KnxPort::EventConfirmReceived));

    bench.events.clear();
    // A negative confirmation still ends the wait: send() returns normally and the same event is
    // raised.
    bench.confirmations->negative = true;
    bench.port.send(lDataReq());
    EXPECT_TRUE(bench.events.waitFor(KnxPort::EventConfirmReceived));

    bench.events.clear();
    bench.confirmations->confirm = false;
    try
    {
        bench.port.send(lDataReq());
        FAIL() << "no time-out";
    }
    catch (const access::LDataConfirmTimeoutException& e)
    {
        EXPECT_EQ(4106, e.code());
    }
    EXPECT_EQ(4106u, bench.port.getLastErrorCode());
    ASSERT_TRUE(bench.events.waitFor(0));
    const auto order = bench.events.events();
    const auto timeout = std::find(order.begin(), order.end(), KnxPort::EventConfirmTimeout);
    // The time-out event must come before the error event. Had it not been raised, find() would
    // give end(), whose index is not below that of event 0, so the check would fail then too.
    EXPECT_LT(timeout - order.begin(), std::find(order.begin(), order.end(), 0ul) - order.begin());

    bench.events.clear();
    // With lazy confirmation the time-out is still announced as an event, but it is no longer an
    // error: no exception and no event 0.
    bench.port.setLazyConfirm(true);
    EXPECT_NO_THROW(bench.port.send(lDataReq()));
    EXPECT_TRUE(bench.events.waitFor(KnxPort::EventConfirmTimeout));
    EXPECT_FALSE(bench.events.contains(0));

    bench.events.clear();
    bench.port.setLazyConfirm(false);
    // A time-out of 0 switches the wait off. The model still sends no confirmations, so any wait
    // would have to run to its end.
    bench.port.setLDataConfirmTimeout(0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(bench.port.send(lDataReq()));
    // A property request is not waited for either.
    bench.port.setLDataConfirmTimeout(300);
    EXPECT_NO_THROW(bench.port.send(access::LocalDeviceManagementEmiC::buildPropReadTelegram(0, 1, 83, 1, 1)));
    // 250 ms is below the 300 ms time-out, so a wait for the property request alone would already
    // break the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    bench.port.bus.waitIdle(0);
    // Gives late events time to reach the recorder; without the pause their absence would prove
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(bench.events.contains(KnxPort::EventConfirmReceived));
    EXPECT_FALSE(bench.events.contains(KnxPort::EventConfirmTimeout));
}

TEST(KnxPortTest, LRawRequestWithoutConfirmationTimesOutWith4336)
{
    Bench bench;
    bench.port.waitForConfirm = true;
    bench.port.open();
    bench.port.setLDataConfirmTimeout(100);
    try
    {
        // Message code 0x10 is L_Raw.req. The missing confirmation is reported with its own
        // exception and code, so callers can tell it from the L_Data case, which gives 4106.
        bench.port.send(std::make_shared<access::KnxPacket>(std::vector<std::uint8_t>{0x10, 0x00, 0xBC}));
        FAIL() << "no time-out";
    }
    catch (const access::LRawConfirmTimeoutException& e)
    {
        EXPECT_EQ(4336, e.code());
    }
}

TEST(KnxPortTest, IndicationsRaiseTheirEvents)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        unsigned long event; // 0: only event 9
    };
    // The last row is the counterpart of the first: 0xF0 counts as a reset only as a single byte.
    // With a byte after it the telegram is still received but raises no reset event.
    const Case cases[] = {{{0xF0}, KnxPort::EventLocalReset},
                          {{0xD5, 0x00}, KnxPort::EventConnectIndication},
                          {{0xD7}, KnxPort::EventDisconnectIndication},
                          {{0xF0, 0x00}, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes.size());
        Bench bench;
        // Otherwise the reset row could start a re-initialisation, whose events would mix with the
        // ones under test.
        bench.port.setAutoReinitializeAfterReset(false);
        // Lets events from the set-up arrive before the list is cleared, so that what follows
        // stems from the injected telegram.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench.events.clear();
        bench.port.bus.inject(c.bytes);
        ASSERT_TRUE(bench.events.waitFor(KnxPort::EventTelegramReceived));
        if (c.event != 0)
        {
            EXPECT_TRUE(bench.events.waitFor(c.event));
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto all = bench.events.events();
            EXPECT_EQ(0, std::count(all.begin(), all.end(), KnxPort::EventLocalReset));
        }
        // Raising an event does not consume the telegram; it must also be there for a caller that
        // waits for received packets.
        EXPECT_NE(nullptr, bench.port.waitReceive(500));
    }
}

namespace {

/// Counts layer writes and holds each for a while, so that a second reset arrives during one.
class SlowLayerPort : public SimulatedBusPort
{
public:
    std::atomic<int> layerWrites{0};
    // True while a layer write is under way, so a test can tell that it has caught a
    // re-initialisation in the middle.
    std::atomic<bool> writing{false};
    using KnxPort::stopReinitialization;
    ~SlowLayerPort() override
    {
        // The re-initialisation thread calls writeLayerImpl() and uses the counters of this class,
        // so it must end while they still exist; the base class destructor would run too late for
        // that.
        stopReinitialization();
        bus.stop();
    }

protected:
    unsigned int writeLayerImpl(unsigned int layer) override
    {
        writing = true;
        // The first write belongs to open() and is not delayed; later ones take 300 ms.
        if (++layerWrites > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        writing = false;
        return layer;
    }
};

} // namespace

TEST(KnxPortTest, SecondResetDuringReinitialisationIsSkipped)
{
    test::CapturingChannel::Ptr channel(new test::CapturingChannel);
    // Poco loggers are shared by the whole process, so the channel set here stays in place until
    // it is detached at the end of the test.
    Poco::Logger& logger = Poco::Logger::get("knx.access.KnxPort");
    logger.setChannel(channel);
    logger.setLevel(Poco::Message::PRIO_WARNING);
    {
        SlowLayerPort port;
        port.enableSignals(true);
        port.open();
        ASSERT_EQ(1, port.layerWrites.load());
        port.bus.inject({0xF0});
        port.bus.inject({0xF0});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!channel->contains("Skip additional LocalDeviceReset event") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(channel->contains("Skip additional LocalDeviceReset event"));
        // Longer than the 300 ms write, so a second re-initialisation that was merely postponed
        // would have started by now. The expected 2 are the write of open() and that of the first
        // reset.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_EQ(2, port.layerWrites.load());
        port.close();
    }
    // The port was destroyed with the inner scope, so its threads no longer log when the channels
    // are taken away.
    test::detachAllLogChannels();
}

TEST(KnxPortTest, ReinitialisationEndsBeforeThePortGoesAndNoneStartsAfter)
{
    SlowLayerPort port;
    port.enableSignals(true);
    port.open();
    test::EventRecorder events(port);
    port.bus.inject({0xF0});
    // Ensures that the stop below meets a write in progress and not a thread that has yet to
    // begin.
    ASSERT_TRUE(test::eventually([&] { return port.writing.load(); }));
    // What a subclass destructor does first: the layer write under way ends before it returns.
    port.stopReinitialization();
    EXPECT_FALSE(port.writing.load());
    EXPECT_EQ(2, port.layerWrites.load());

    port.bus.inject({0xF0});
    // The reset itself is still reported after the stop. Waiting for its second event shows that
    // the port has dealt with it; the pause that follows would let a wrongly started write show
    // up.
    ASSERT_TRUE(test::eventually([&] {
        const auto all = events.events();
        return std::count(all.begin(), all.end(), KnxPort::EventLocalReset) == 2;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(2, port.layerWrites.load());
}

TEST(KnxPortTest, ResetOnAClosedPortReinitialisesNothing)
{
    SlowLayerPort port;
    port.enableSignals(true);
    test::EventRecorder events(port);
    port.bus.inject({0xF0});
    ASSERT_TRUE(events.waitFor(KnxPort::EventLocalReset));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Not even the write of open() has happened, so a single count would mean that a reset had
    // touched the layer of a port that was never opened.
    EXPECT_EQ(0, port.layerWrites.load());
}

namespace {

/// Shut until release(); await() waits for that, at most 10 s.
class ReleaseGate
{
public:
    // The gate stays open once released, so a thread that comes later passes at once. The flag
    // changes under the lock, so a waiter cannot miss it between its check and its sleep.
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _released = true;
        }
        _changed.notify_all();
    }
    void await()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The limit keeps a failed test from hanging for good. The caller is not told whether the
        // gate opened or the time ran out.
        _changed.wait_for(lock, std::chrono::seconds(10), [this] { return _released; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _released = false;
};

/// Counts layer writes; holds the thread of the first re-initialisation (the second write, the
/// first is open()'s) at its very end, after it has set the ready flag again, until endRelease(),
/// and every later write until writeRelease().
class HeldReinitialisationPort : public SimulatedBusPort
{
public:
    std::atomic<int> layerWrites{0};
    std::atomic<bool> ending{false};
    using KnxPort::stopReinitialization;
    ~HeldReinitialisationPort() override
    {
        // Both gates open before the stop, because stopReinitialization() waits for the thread,
        // which could otherwise sit at a gate until its time limit. The hold also refers to this
        // object, so the thread has to end first.
        endRelease();
        writeRelease();
        stopReinitialization();
        bus.stop();
    }
    void endRelease() { _end.release(); }
    void writeRelease() { _writes.release(); }

protected:
    unsigned int writeLayerImpl(unsigned int layer) override
    {
        // Works on a copy of the number, since another thread may raise the counter before the
        // comparisons below.
        const int write = ++layerWrites;
        if (write == 2)
        {
            // Destroyed when the thread ends: after the re-initialisation and the ready flag.
            thread_local const EndHold hold(*this);
        }
        else if (write > 2)
        {
            _writes.await();
        }
        return layer;
    }

private:
    struct EndHold
    {
        explicit EndHold(HeldReinitialisationPort& port) : port(port) {}
        ~EndHold()
        {
            // Set before the wait, so that the test can see that the thread has reached its end
            // and is being held there.
            port.ending = true;
            port._end.await();
        }
        HeldReinitialisationPort& port;
    };

    ReleaseGate _end;
    ReleaseGate _writes;
};

} // namespace

TEST(KnxPortTest, OfTwoResetsAtOnceOneReinitialisesAndNeitherWaitsForIt)
{
    test::LogCapture log({"knx.access.KnxPort"}, Poco::Message::PRIO_WARNING);
    HeldReinitialisationPort port;
    port.open();
    // A first re-initialisation that has set the ready flag again and whose thread is still
    // ending: the next reset waits for that end, so that a second one comes meanwhile.
    port.onEvent(KnxPort::EventLocalReset);
    ASSERT_TRUE(test::eventually([&] { return port.ending.load(); }));
    std::atomic<int> calling{0};
    std::atomic<int> returned{0};
    const auto reset = [&] {
        ++calling;
        port.onEvent(KnxPort::EventLocalReset);
        ++returned;
    };
    std::thread first(reset);
    std::thread second(reset);
    // An expectation and not an assertion: leaving the test here would destroy threads that can
    // still be joined, which ends the whole program.
    EXPECT_TRUE(test::eventually([&] { return calling.load() == 2; }));
    // Time for both to reach the port's lock, which the first to come holds until that end.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port.endRelease();
    // Both return while the re-initialisation that one of them started still runs.
    const bool bothReturned = test::eventually([&] { return returned.load() == 2; }, 5000);
    // Opened only after the result was taken, so the run was still held while the two calls had to
    // return. The result is checked after the joins for the same reason as above.
    port.writeRelease();
    first.join();
    second.join();
    port.stopReinitialization();
    EXPECT_TRUE(bothReturned) << "a call waited for the re-initialisation under way";
    EXPECT_EQ(port.layerWrites.load(), 3) << "open(), the first re-initialisation and one more";
    // Of the two resets one started the third write and the other was skipped, which gives exactly
    // one warning.
    EXPECT_EQ(log.count("Skip additional LocalDeviceReset event"), 1u);
}

namespace {

/// Counts layer writes and holds every one after open()'s at its gate until the test releases
/// it, so that a re-initialisation is under way for as long as the test needs. The first
/// `failingStarts` re-initialisation threads cannot start, as when the system has no thread left.
class GatedLayerPort : public SimulatedBusPort
{
public:
    // Used both to throw and to build the expected log text, so the wording, which depends on the
    // platform, matches in the two places.
    static std::system_error noThread()
    {
        return std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    }

    std::atomic<int> layerWrites{0};
    std::atomic<int> failingStarts{0};
    ReleaseGate writes;
    using KnxPort::stopReinitialization;

    GatedLayerPort()
    {
        setReinitializationStarter([this](std::function<void()> body) {
            // fetch_sub() returns the value before the subtraction. With 1 set, the first start
            // sees 1 and throws, the second sees 0 and runs; further starts see negative values
            // and run as well.
            if (failingStarts.fetch_sub(1) > 0)
                throw noThread();
            return std::thread(std::move(body));
        });
    }
    ~GatedLayerPort() override
    {
        // Opens the gate before the stop, which would otherwise wait for a thread held in
        // writeLayerImpl().
        writes.release();
        stopReinitialization();
        bus.stop();
    }

protected:
    unsigned int writeLayerImpl(unsigned int layer) override
    {
        if (++layerWrites > 1)
            writes.await();
        return layer;
    }
};

} // namespace

TEST(KnxPortTest, ALogChannelThatStopsTheReinitialisationOnTheSkipWarningLetsTheResetReturn)
{
    // On the heap so that the port can be left undestroyed if the call hangs; its destructor would
    // wait on the same lock.
    auto owned = std::make_unique<GatedLayerPort>();
    GatedLayerPort& port = *owned;
    port.open();
    port.onEvent(KnxPort::EventLocalReset);
    ASSERT_TRUE(test::eventually([&] { return port.layerWrites.load() == 2; })) << "a run waits at the gate";
    // What an owner may do on that warning: let the run under way end and stop the
    // re-initialisation, as every port's destructor does.
    test::LogCapture log({"knx.access.KnxPort"}, Poco::Message::PRIO_WARNING,
                         new test::ReactingChannel("Skip additional LocalDeviceReset event", [&port] {
                             port.writes.release();
                             port.stopReinitialization();
                         }));
    // This reset finds the first run at the gate and logs the warning, and the channel then calls
    // back into the port. That returns only if the warning is logged without a lock that
    // stopReinitialization() needs.
    const bool returned = test::returnsWithin([&port] { port.onEvent(KnxPort::EventLocalReset); }, 5000);
    if (!returned)
        static_cast<void>(owned.release()); // the call left behind still holds its lock
    ASSERT_TRUE(returned) << "the second reset hangs in the log channel";
    EXPECT_EQ(log.count("Skip additional LocalDeviceReset event"), 1u);
    EXPECT_EQ(port.layerWrites.load(), 2) << "open() and the run that the channel let end";
}

TEST(KnxPortTest, AReinitialisationWhoseThreadCannotStartIsLoggedAndTheNextResetRuns)
{
    test::LogCapture log({"knx.access.KnxPort"}, Poco::Message::PRIO_WARNING);
    GatedLayerPort port;
    port.failingStarts = 1;
    // Released beforehand, so the run started by the second reset passes the gate without waiting.
    port.writes.release();
    port.open();
    port.bus.inject({0xF0});
    const std::string failure =
        std::string("KnxPort::onEvent(): cannot start the re-initialisation: ") + GatedLayerPort::noThread().what();
    ASSERT_TRUE(test::eventually([&] { return log.count(failure) == 1; }));
    const auto messages = log.channel().messages();
    const auto record = std::find_if(messages.begin(), messages.end(),
                                     [&failure](const Poco::Message& message) { return message.getText() == failure; });
    ASSERT_NE(record, messages.end());
    EXPECT_EQ(record->getPriority(), Poco::Message::PRIO_ERROR);

    port.bus.inject({0xF0});
    // The failed start wrote no layer, so 2 stands for open() and the second reset. It also shows
    // that the failure did not leave a re-initialisation marked as under way, which would have
    // caused a skip warning.
    EXPECT_TRUE(test::eventually([&] { return port.layerWrites.load() == 2; })) << "the next reset did not run";
    EXPECT_EQ(log.count("Skip additional LocalDeviceReset event"), 0u);
}

TEST(KnxPortTest, CemiTelegramsPassTheWrapsUnchanged)
{
    SimulatedBusPort port;
    port.open();
    const auto packet = lDataReq();
    // Compares pointers: for a cEMI interface the same packet object comes back, not a converted
    // copy.
    EXPECT_EQ(packet, port.wrapToInterfaceEmiFormat(packet));
    EXPECT_EQ(packet, port.wrapFromInterfaceEmiFormat(packet, true));
    port.close();
}

TEST(KnxPortTest, UnreadableMediaComeFromTheMaskVersion)
{
    Bench bench;
    bench.port.askInterface = true;
    bench.table->set(8, 51, 2, {}); // medium type unreadable: negative answer
    bench.port.open();
    // With the medium property unreadable, the 2 for TP can only be derived from mask 0x07B0.
    EXPECT_EQ(2u, bench.port.getMediaTypes());
    EXPECT_EQ(0x07B0u, bench.port.getMaskVersion());
}

TEST(KnxPortTest, ProgrammingModeIsAskedEveryTime)
{
    Bench bench;
    bench.table->set(0, 54, 1, {0x01});
    bench.port.open();
    EXPECT_TRUE(bench.port.isProgrammingModeOn());
    // Changed behind the port's back; a value remembered from the first call would still say on.
    bench.table->set(0, 54, 1, {0x00});
    EXPECT_FALSE(bench.port.isProgrammingModeOn());
}
