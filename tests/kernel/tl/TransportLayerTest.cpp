/*
 * Tests the transport layer's connection handling, chiefly by playing each reachable cell of its
 * state table. Packets are put straight into the layer on the test thread, in a stack that is not
 * started; a scripted link layer records what goes down, and a private queue collects what the
 * layer hands to the user. For each cell a fresh bench gets a connection record in a known
 * condition, one stimulus is applied, and the packet's error, both records and the connection's
 * next state are compared with the table here. The remaining tests follow whole exchanges: number
 * wrap, repetitions, the connection limit and the closing of connections on stop.
 */
#include "kernel/KernelTestSupport.h"
#include "kernel/TransportTelegrams.h"
#include "support/CapturingChannel.h"
#include "support/LogCapture.h"
#include "support/TelegramBytes.h"

#include "connector/PacketNotification.h"
#include "connector/PacketNotificationQueue.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/ActionContext.h"
#include "kernel/tl/TransportLayer.h"
#include "kernel/tl/TransportLayerActions.h"
#include "kernel/tl/TransportLayerStateTable.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace tarvo;
using namespace tarvo::kernel;
using namespace tarvo::kernel::tl;
using namespace tarvo::test::transport;
using tarvo::test::SimulatedTransportDevice;
using Event = TransportLayerStateTable::Event;

namespace {

// The four states serve as indexes into Row::cells and as the bounds of the state loop, so their
// values have to run from 0 to 3 in this order.
constexpr int C = TransportLayerConnection::Closed;
constexpr int I = TransportLayerConnection::OpenIdle;
constexpr int W = TransportLayerConnection::OpenWait;
constexpr int K = TransportLayerConnection::Connecting;
// Lies outside the state values: the record is expected to be gone, which is different from being
// in Closed.
constexpr int Removed = -1;

/// A transport layer over a scripted link layer that records the telegrams passing it, in a
/// stack whose user side is one private queue. The layers are driven directly, on the test
/// thread, so the records can be inspected between packets.
struct Bench
{
    Bench()
    {
        // Timer events that go on down are left out, so the record holds telegrams alone.
        link->onTransmit = [this](const std::shared_ptr<ProtocolPacket>& packet) {
            if (packet->getType() != ProtocolPacket::Telegram)
                return;
            std::lock_guard<std::mutex> lock(mutex);
            // The bytes are copied at this moment, so a later change to the same packet does not
            // alter the record.
            down.push_back(static_cast<const ProtocolPacket&>(*packet).getTelegramBuffer());
        };
        stack.addLayer(link);
        stack.addLayer(layer);
        stack.addQueue(&user);
    }
    // The stack holds a plain pointer to the queue, so it is taken out before the members are
    // destroyed.
    ~Bench() { stack.removeQueue(&user); }

    // Returns the packet it sent, because the layer reports its verdict as an error on that same
    // object.
    std::shared_ptr<ProtocolPacket> transmit(const Bytes& bytes)
    {
        auto packet = std::make_shared<ProtocolPacket>(test::knxPacket(bytes));
        layer->transmit(packet);
        return packet;
    }
    std::shared_ptr<ProtocolPacket> receive(const Bytes& bytes)
    {
        auto packet = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, 0, ProtocolPacket::Receive);
        packet->setKnxPacket(test::knxPacket(bytes));
        layer->receive(packet);
        return packet;
    }
    // A timer event has no telegram: the connection number names the peer and the single buffer
    // byte tells which timer ran out. It enters from above, like a user's request.
    std::shared_ptr<ProtocolPacket> timer(std::uint8_t kind, unsigned int address = kPeer)
    {
        auto packet = std::make_shared<ProtocolPacket>(ProtocolPacket::TimerEvent, address, ProtocolPacket::Transmit);
        packet->setBuffer({kind});
        layer->transmit(packet);
        return packet;
    }
    /// An open connection as the kernel manager gets it: T_Connect down, its confirmation up.
    std::shared_ptr<TransportLayerConnection> open()
    {
        transmit(request(connectTpdu()));
        receive(confirmation(connectTpdu()));
        // The traffic of the opening is thrown away so that a test sees just what it causes
        // itself.
        takeDown();
        takeUp();
        return layer->getConnection(kPeer);
    }

    // Returns the recorded telegrams as text and empties the record, so each call covers the
    // traffic since the previous one.
    std::vector<std::string> takeDown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> texts;
        for (const auto& bytes : down)
            texts.push_back(describe(bytes));
        down.clear();
        return texts;
    }
    std::vector<Bytes> takeDownBytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Bytes> all;
        // Swapping hands the telegrams over and leaves an empty record in one step.
        all.swap(down);
        return all;
    }
    std::vector<Bytes> takeUpBytes()
    {
        std::vector<Bytes> all;
        // A timeout of 0 makes the wait return at once, and an empty item ends the loop. This
        // suffices because the layer hands over its telegrams before the call that caused them
        // returns.
        while (auto item = user.wait(0))
            all.push_back(static_cast<const connector::Packet&>(*item->getPacket()).getBuffer());
        return all;
    }
    std::vector<std::string> takeUp()
    {
        std::vector<std::string> texts;
        for (const auto& bytes : takeUpBytes())
            texts.push_back(describe(bytes));
        return texts;
    }

    std::mutex mutex;
    std::vector<Bytes> down;
    connector::PacketNotificationQueue user;
    std::shared_ptr<test::ScriptedLayer> link = std::make_shared<test::ScriptedLayer>("Link Layer");
    std::shared_ptr<TransportLayer> layer = std::make_shared<TransportLayer>();
    // Last: stopped and destroyed first, while what its layers report to is still there.
    ProtocolStack stack;
};

using Texts = std::vector<std::string>;

/// What one action visibly does to the packet that triggered it and to the traffic, for the
/// stimulus of the cell's event (below): the error on the packet, the telegrams that went
/// down to the link layer (the packet itself included when it goes on) and those handed to
/// the user.
struct Effect
{
    const char* name;
    // Zero means that the packet stays good and goes on.
    unsigned int error;
    Texts down;
    Texts up;
};

// The numbers in these texts follow from the record set up for each cell and from the stimulus.
// DATA 5 carries the record's send number although the user's request says 9, ACK 2 its receive
// number, ACK 1 the number before that, and NACK 7 repeats the number of the unexpected telegram.
const Effect kIgnore{"ignore", 0x3003, {}, {}};
const Effect kReject{"reject", 0x3005, {}, {}};
const Effect kRefuseDisconnected{"refuse as disconnected", 0x3004, {}, {}};
// A received packet that stays good shows up in neither list: the user queue holds what the layer
// itself hands over, not packets passing through it.
const Effect kPassOn{"pass on", 0, {}, {}};
const Effect kConnect{"connect", 0, {"req CONNECT"}, {}};
const Effect kSendData{"send data", 0, {"req DATA 5"}, {}};
const Effect kRepeat{"repeat stored request", 0, {"req DATA 5"}, {}};
// The T_ACK is consumed, and the user gets the confirmation of the stored request in its place.
const Effect kConfirmData{"confirm data", 0x3003, {}, {"con DATA 5"}};
const Effect kAcknowledge{"acknowledge", 0, {"req ACK 2"}, {}};
const Effect kAckRepeated{"acknowledge repetition", 0x3001, {"req ACK 1"}, {}};
const Effect kNack{"nack", 0x3002, {"req NACK 7"}, {}};
const Effect kClose{"close", 0x3004, {"req DISCONNECT"}, {"ind DISCONNECT"}};
// Differs from a plain close in the error code and in the confirm flag on the user's indication,
// by which the user can tell a silent peer from other reasons.
const Effect kCloseNoResponse{"close, no response", 0x300A, {"req DISCONNECT"}, {"ind DISCONNECT neg"}};
const Effect kIndicate{"disconnect indication", 0x3003, {}, {"ind DISCONNECT"}};
const Effect kIndicateNegative{"negative disconnect indication", 0x3003, {}, {"ind DISCONNECT neg"}};
const Effect kConfirmDisconnect{"confirm disconnect", 0, {"req DISCONNECT"}, {"con DISCONNECT"}};
// Without an open connection there is nothing to tell the peer, so the request stops here and the
// user still gets a confirmation.
const Effect kConfirmDisconnectLocally{"confirm disconnect locally", 0x3003, {}, {"con DISCONNECT"}};

struct Expect
{
    const Effect* effect; // null: the cell cannot be reached
    // A state value or Removed; not read when effect is null.
    int next;
};

constexpr Expect kUnreachable{nullptr, 0};

/// The packet that makes an event: received from the peer, sent by the user, or a timer event.
struct Stimulus
{
    enum Kind
    {
        Receive,
        Transmit,
        Timer
    } kind;
    Bytes bytes; // the telegram, or the timer event's payload byte

    std::shared_ptr<ProtocolPacket> apply(Bench& bench) const
    {
        switch (kind)
        {
        case Receive:
            return bench.receive(bytes);
        case Transmit:
            return bench.transmit(bytes);
        // The remaining kind is Timer, whose payload byte is all that the bench needs.
        default:
            return bench.timer(bytes.at(0));
        }
    }
};

Stimulus received(const Bytes& tpdu)
{
    return {Stimulus::Receive, indication(tpdu)};
}

Stimulus confirmed(const Bytes& tpdu, bool negative = false)
{
    return {Stimulus::Receive, confirmation(tpdu, negative)};
}

Stimulus requested(const Bytes& tpdu)
{
    return {Stimulus::Transmit, request(tpdu)};
}

Stimulus timedOut(std::uint8_t kind)
{
    return {Stimulus::Timer, {kind}};
}

/// The record of every cell has receive number 2, send number 5 and a stored request with
/// number 5; the repeat count is 3 for the exhausted events, the sign of life set for event 18.
struct Row
{
    // Not handed to the layer, which works out the event from the packet and the record. It labels
    // the trace and selects how the record is prepared.
    int event;
    Stimulus stimulus;
    // Indexed by the state value, so the order of the four entries matters.
    Expect cells[4]; // Closed, OpenIdle, OpenWait, Connecting
};

const std::uint8_t kConnectionTimer = TransportLayerConnection::ConnectionTimeout;
const std::uint8_t kAcknowledgeTimer = TransportLayerConnection::AcknowledgeTimeout;

// Two rows may share a stimulus and differ in the record alone. A T_NACK with number 5 matches the
// send number 5: with repeat count 0 in OpenWait the request is repeated, with count 3 the
// connection is closed. For received data the receive number 2 decides: 2 is expected, 1 is a
// repetition, 7 is neither. Most Closed cells are unreachable because a received telegram does not
// create a record.
const Row kRows[] = {
    {Event::ConnectReceived, received(connectTpdu()), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIgnore, K}}},
    {Event::DisconnectReceived, received(disconnectTpdu()),
     {kUnreachable, {&kIndicate, Removed}, {&kIndicate, Removed}, {&kIndicate, Removed}}},
    {Event::DataReceivedExpected, received(dataTpdu(2)),
     {kUnreachable, {&kAcknowledge, I}, {&kAcknowledge, W}, {&kClose, Removed}}},
    {Event::DataReceivedRepeated, received(dataTpdu(1)),
     {kUnreachable, {&kAckRepeated, I}, {&kAckRepeated, W}, {&kAckRepeated, K}}},
    {Event::DataReceivedOther, received(dataTpdu(7)), {kUnreachable, {&kNack, I}, {&kNack, W}, {&kClose, Removed}}},
    {Event::AckReceivedMatching, received(ackTpdu(5)),
     {kUnreachable, {&kIgnore, I}, {&kConfirmData, I}, {&kClose, Removed}}},
    {Event::AckReceivedOther, received(ackTpdu(6)), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kClose, Removed}}},
    {Event::NackReceivedOther, received(nackTpdu(6)), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kClose, Removed}}},
    {Event::NackReceivedMatching, received(nackTpdu(5)),
     {kUnreachable, {&kClose, Removed}, {&kRepeat, W}, {&kClose, Removed}}},
    {Event::NackReceivedMatchingExhausted, received(nackTpdu(5)),
     {kUnreachable, {&kClose, Removed}, {&kClose, Removed}, {&kClose, Removed}}},
    {Event::DataRequest, requested(dataTpdu(9)),
     {{&kRefuseDisconnected, Removed}, {&kSendData, W}, {&kReject, W}, {&kReject, K}}},
    {Event::ConnectionTimeout, timedOut(kConnectionTimer),
     {{&kIgnore, Removed}, {&kClose, Removed}, {&kClose, Removed}, {&kClose, Removed}}},
    {Event::AcknowledgeTimeout, timedOut(kAcknowledgeTimer),
     {{&kIgnore, Removed}, {&kIgnore, I}, {&kRepeat, W}, {&kIgnore, K}}},
    {Event::AcknowledgeTimeoutExhaustedAlive, timedOut(kAcknowledgeTimer),
     {kUnreachable, {&kIgnore, I}, {&kClose, Removed}, {&kIgnore, K}}},
    {Event::AcknowledgeTimeoutExhaustedSilent, timedOut(kAcknowledgeTimer),
     {kUnreachable, {&kIgnore, I}, {&kCloseNoResponse, Removed}, {&kIgnore, K}}},
    {Event::ConnectConfirmedPositive, confirmed(connectTpdu()),
     {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kPassOn, I}}},
    {Event::ConnectConfirmedNegative, confirmed(connectTpdu(), true),
     {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIndicateNegative, Removed}}},
    {Event::DisconnectConfirmed, confirmed(disconnectTpdu()), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIgnore, K}}},
    {Event::DataConfirmed, confirmed(dataTpdu(5)), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIgnore, K}}},
    {Event::AckConfirmed, confirmed(ackTpdu(2)), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIgnore, K}}},
    {Event::NackConfirmed, confirmed(nackTpdu(2)), {kUnreachable, {&kIgnore, I}, {&kIgnore, W}, {&kIgnore, K}}},
    {Event::ConnectRequest, requested(connectTpdu()),
     {{&kConnect, K}, {&kClose, Removed}, {&kClose, Removed}, {&kClose, Removed}}},
    {Event::DisconnectRequest, requested(disconnectTpdu()),
     {{&kConfirmDisconnectLocally, Removed}, {&kConfirmDisconnect, Removed}, {&kConfirmDisconnect, Removed},
      {&kConfirmDisconnect, Removed}}},
};

// Names the events that need a record whose repetitions are used up. The layer would otherwise see
// the ordinary event for the same stimulus.
bool exhausted(int event)
{
    return event == Event::NackReceivedMatchingExhausted || event == Event::AcknowledgeTimeoutExhaustedAlive ||
           event == Event::AcknowledgeTimeoutExhaustedSilent;
}

} // namespace

TEST(TransportLayerStateTableTest, EveryReachableCellHasItsEffectAndNextState)
{
    for (const Row& row : kRows)
    {
        for (int state = C; state <= K; ++state)
        {
            const Expect& expect = row.cells[state];
            if (!expect.effect)
                continue;
            SCOPED_TRACE("event " + std::to_string(row.event) + ", state " + std::to_string(state) + ": " +
                         expect.effect->name);
            // A new bench for each cell keeps connections and recorded traffic of one cell out of
            // the next.
            Bench bench;
            // In Closed the packet itself creates the record (a user request, or a timer event
            // whose record was removed).
            if (state != C)
            {
                // getConnection creates the record when there is none, which is how the test gets
                // one without any telegrams.
                auto record = bench.layer->getConnection(kPeer);
                record->setState(state);
                record->setSequenceNumberRx(2);
                record->setSequenceNumberTx(5);
                // Three repetitions are the limit, so the next matching T_NACK or acknowledge
                // timeout counts as exhausted.
                record->setRepeatCount(exhausted(row.event) ? 3 : 0);
                record->setEverSeenSignOfLife(row.event == Event::AcknowledgeTimeoutExhaustedAlive);
                // Gives the repeating and confirming cells something to work with; its number 5
                // agrees with the send number set above.
                record->setDataRequest(std::make_shared<ProtocolPacket>(test::knxPacket(request(dataTpdu(5)))));
            }

            const auto packet = row.stimulus.apply(bench);
            EXPECT_EQ(packet->getErrorCode(), expect.effect->error);
            EXPECT_EQ(packet->getErrorOwner(), packet->isBad() ? "Transport Layer" : "");
            // The connection number is the peer's address whichever way the packet went: the
            // source of a received telegram, the destination of a sent one.
            EXPECT_EQ(packet->getConnectionNumber(), kPeer);
            EXPECT_EQ(bench.takeDown(), expect.effect->down);
            EXPECT_EQ(bench.takeUp(), expect.effect->up);
            if (expect.next == Removed)
            {
                // The stack keeps its own list of connected addresses, so both have to agree after
                // a change.
                EXPECT_FALSE(bench.layer->isConnected(kPeer));
                EXPECT_FALSE(bench.stack.isConnected(kPeer));
            }
            else
            {
                // Checked before getConnection below, which would create a missing record and hide
                // the loss.
                ASSERT_TRUE(bench.layer->isConnected(kPeer));
                EXPECT_TRUE(bench.stack.isConnected(kPeer));
                EXPECT_EQ(bench.layer->getConnection(kPeer)->getState(), expect.next);
            }
        }
    }
}

// Each call has one index out of range: 29 and -1 as event, and 4 as state, one past Connecting.
// The lookup has to throw instead of reading beyond the table.
TEST(TransportLayerStateTableTest, CellsOutsideTheTableAreRefused)
{
    EXPECT_THROW(TransportLayerStateTable::cell(29, 0), Poco::RangeException);
    EXPECT_THROW(TransportLayerStateTable::cell(0, 4), Poco::RangeException);
    EXPECT_THROW(TransportLayerStateTable::cell(-1, 0), Poco::RangeException);
}

TEST(TransportLayerTest, TelegramsWithoutConnectionServicePassUntouched)
{
    // The creation of a record is logged at this level, so an empty log shows that none was made
    // even for a moment, which the final count could not show.
    test::LogCapture log({"knx.kernel.TransportLayer"}, Poco::Message::PRIO_INFORMATION);
    Bench bench;
    const Bytes broadcast = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0xE0};
    const Bytes individual = request({0x03, 0x00});
    for (const Bytes& bytes : {groupWrite(), broadcast, individual})
    {
        const auto sent = bench.transmit(bytes);
        EXPECT_TRUE(sent->isGood()) << describe(bytes);
        // Zero marks a packet that belongs to no connection.
        EXPECT_EQ(sent->getConnectionNumber(), 0u);
        const auto received = bench.receive(indication({0x03, 0x00}));
        EXPECT_TRUE(received->isGood());
    }
    // One for each telegram sent. The received ones cause no answer to the peer.
    EXPECT_EQ(bench.takeDown().size(), 3u);
    EXPECT_EQ(bench.layer->getConnectionCount(), 0u);
    EXPECT_TRUE(log.texts().empty());
}

// Without a record all four telegrams are ignored with 0x3003: the peer gets no T_DISCONNECT and
// the user no indication. Only this side can open a connection.
TEST(TransportLayerTest, ReceivedTelegramsNeverOpenAConnection)
{
    Bench bench;
    for (const Bytes& tpdu : {connectTpdu(), dataTpdu(0), ackTpdu(0), disconnectTpdu()})
    {
        const auto packet = bench.receive(indication(tpdu));
        EXPECT_EQ(packet->getErrorCode(), 0x3003u) << describe(indication(tpdu));
        EXPECT_FALSE(bench.layer->isConnected(kPeer));
    }
    EXPECT_TRUE(bench.takeDown().empty());
    EXPECT_TRUE(bench.takeUp().empty());
}

TEST(TransportLayerTest, DataRequestWithoutConnectionIsRefusedAsDisconnectedAndLogged)
{
    test::LogCapture log({"knx.kernel.TransportLayer"}, Poco::Message::PRIO_INFORMATION);
    Bench bench;
    const auto packet = bench.transmit(request(dataTpdu(0)));
    EXPECT_EQ(packet->getErrorCode(), 0x3004u);
    EXPECT_TRUE(bench.takeDown().empty());
    EXPECT_FALSE(bench.layer->isConnected(kPeer));
    // The request gets a record, finds it Closed and is refused, and the record is removed again
    // in the same pass. The two log lines show this even though nothing remains afterwards.
    EXPECT_EQ(log.texts(), (Texts{"Creating connection for 0x1105", "Removing connection 0x1105"}));
}

TEST(TransportLayerTest, TheHundredAndFirstConnectionIsRefused)
{
    test::LogCapture log({"knx.kernel.TransportLayer"}, Poco::Message::PRIO_INFORMATION);
    Bench bench;
    // The records are created directly, so the table is full without 100 connects on the link.
    for (unsigned int address = 0x2000; address < 0x2000 + TransportLayer::maxConnections_; ++address)
        bench.layer->createConnection(address);
    const auto packet = bench.transmit(request(connectTpdu()));
    EXPECT_EQ(packet->getErrorCode(), 0x3009u);
    EXPECT_EQ(packet->getErrorOwner(), "Transport Layer");
    EXPECT_EQ(bench.layer->getConnectionCount(), 100u);
    EXPECT_FALSE(bench.stack.isConnected(kPeer));
    EXPECT_TRUE(bench.takeDown().empty());
    const auto texts = log.texts();
    ASSERT_GE(texts.size(), 2u);
    // The attempt is logged before the limit is checked, so the refusal comes last and the
    // creation message just before it.
    EXPECT_EQ(texts[texts.size() - 2], "Creating connection for 0x1105");
    EXPECT_EQ(texts.back(), "Internal connection limit reached, no additional connections can be created");
    // A group write needs no record and still passes when the table is full.
    EXPECT_TRUE(bench.transmit(groupWrite())->isGood());
}

TEST(TransportLayerTest, SequenceNumbersWrapOnBothSides)
{
    Bench bench;
    auto record = bench.open();
    // Sixteen rounds use the numbers 0 to 15, and the seventeenth uses 0 again, which shows the
    // wrap. Both numbers then stand at 1.
    for (unsigned int round = 0; round < 17; ++round)
    {
        const auto number = static_cast<std::uint8_t>(round % 16);
        SCOPED_TRACE(round);
        // Sending: whatever number the user puts in, the request carries the send number, and
        // only the matching T_ACK releases the confirmation.
        bench.transmit(request(dataTpdu(9)));
        EXPECT_EQ(bench.takeDown(), (Texts{"req DATA " + std::to_string(number)}));
        EXPECT_EQ(bench.receive(indication(ackTpdu(number)))->getErrorCode(), 0x3003u);
        EXPECT_EQ(bench.takeUp(), (Texts{"con DATA " + std::to_string(number)}));
        // Receiving: acknowledged with the receive number before it advances, and delivered.
        EXPECT_TRUE(bench.receive(indication(dataTpdu(number)))->isGood());
        EXPECT_EQ(bench.takeDown(), (Texts{"req ACK " + std::to_string(number)}));
    }
    EXPECT_EQ(record->getSequenceNumberTx(), 1);
    EXPECT_EQ(record->getSequenceNumberRx(), 1);
    // After the wrap, 0 is the previous number: a repetition, acknowledged again.
    EXPECT_EQ(bench.receive(indication(dataTpdu(0)))->getErrorCode(), 0x3001u);
    EXPECT_EQ(bench.takeDown(), (Texts{"req ACK 0"}));
}

TEST(TransportLayerTest, ConfirmationEqualsTheRequestAsSent)
{
    // The request is stored when it is sent, and its T_ACK turns it into the confirmation. The
    // number 11 chosen by the user is replaced by 0, the first send number of a new connection, so
    // the confirmation has to show 0 as well.
    Bench bench;
    bench.open();
    auto userPacket = test::knxPacket(request(SimulatedTransportDevice::connectedTpdu(11, {0x03, 0xD5, 0x01, 0x02})));
    auto packet = std::make_shared<ProtocolPacket>(userPacket);
    bench.layer->transmit(packet);
    const auto sent = bench.takeDownBytes();
    ASSERT_EQ(sent.size(), 1u);
    // The user's own telegram now carries the send number.
    EXPECT_EQ(static_cast<const connector::Packet&>(*userPacket).getBuffer(), sent[0]);
    EXPECT_EQ(describe(sent[0]), "req DATA 0");

    bench.receive(indication(ackTpdu(0)));
    const auto up = bench.takeUpBytes();
    ASSERT_EQ(up.size(), 1u);
    Bytes expected = sent[0];
    // The message code is the one byte that may differ between the request as sent and its
    // confirmation.
    expected[0] = 0x2E;
    EXPECT_EQ(up[0], expected);
}

TEST(TransportLayerTest, DisconnectTelegramsNameThePeerAsDestination)
{
    Bench bench;
    bench.open();
    // A new connection expects 0 and treats 15 as a repetition, so 3 is refused with its own
    // number.
    bench.receive(indication(dataTpdu(3))); // out of sequence: a T_NACK
    bench.transmit(request(connectTpdu())); // a second connect closes the connection
    const auto down = bench.takeDownBytes();
    const auto up = bench.takeUpBytes();
    ASSERT_EQ(down.size(), 2u);
    ASSERT_EQ(up.size(), 1u);
    for (const Bytes& bytes : {down[0], down[1], up[0]})
    {
        SCOPED_TRACE(describe(bytes));
        // Message code, length of the additional information, two control bytes, two for each
        // address, the length and one transport byte make 10; there is no application data.
        ASSERT_EQ(bytes.size(), 10u);
        EXPECT_EQ(bytes[2] & 0x0C, 0x00); // system priority
        EXPECT_EQ(bytes[3] & 0x80, 0x00); // individual address
        EXPECT_EQ((bytes[4] << 8) | bytes[5], 0);
        // The indication to the user names the peer as destination too, not as the source, so a
        // reader of these telegrams has to look for the peer there.
        EXPECT_EQ((bytes[6] << 8) | bytes[7], kPeer);
    }
    EXPECT_EQ(describe(down[0]), "req NACK 3");
    EXPECT_EQ(describe(down[1]), "req DISCONNECT");
    EXPECT_EQ(describe(up[0]), "ind DISCONNECT");
}

// A new record expects number 0, so 0 is the expected telegram and 1 and 14 are out of sequence;
// all three close a connection that is still being set up. Number 15 comes just before 0 and
// counts as a repetition, which is acknowledged and leaves the state alone.
TEST(TransportLayerTest, DataReceivedWhileConnectingClosesUnlessItIsARepetition)
{
    Bench bench;
    for (std::uint8_t number : {0, 1, 14})
    {
        SCOPED_TRACE(int(number));
        EXPECT_TRUE(bench.transmit(request(connectTpdu()))->isGood());
        EXPECT_EQ(bench.receive(indication(dataTpdu(number)))->getErrorCode(), 0x3004u);
        EXPECT_EQ(bench.takeDown(), (Texts{"req CONNECT", "req DISCONNECT"}));
        EXPECT_EQ(bench.takeUp(), (Texts{"ind DISCONNECT"}));
        EXPECT_FALSE(bench.layer->isConnected(kPeer));
    }
    bench.transmit(request(connectTpdu()));
    EXPECT_EQ(bench.receive(indication(dataTpdu(15)))->getErrorCode(), 0x3001u);
    EXPECT_EQ(bench.takeDown(), (Texts{"req CONNECT", "req ACK 15"}));
    EXPECT_EQ(bench.layer->getConnection(kPeer)->getState(), K);
    // The repetition was ignored as data, yet it proves that the peer is there. This later decides
    // between a plain and a negative disconnect when acknowledgements run out.
    EXPECT_TRUE(bench.layer->getConnection(kPeer)->getEverSeenSignOfLife());
}

TEST(TransportLayerTest, MatchingNacksRepeatThreeTimesThenClose)
{
    Bench bench;
    auto record = bench.open();
    bench.transmit(request(dataTpdu(0)));
    EXPECT_EQ(bench.takeDown(), (Texts{"req DATA 0"}));
    for (int repetition = 1; repetition <= 3; ++repetition)
    {
        // The T_NACK itself goes on up.
        EXPECT_TRUE(bench.receive(indication(nackTpdu(0)))->isGood());
        EXPECT_EQ(bench.takeDown(), (Texts{"req DATA 0"}));
        // The count rises with each repetition, and at 3 the next matching T_NACK closes the
        // connection instead.
        EXPECT_EQ(record->getRepeatCount(), repetition);
    }
    // Even a peer that never showed a sign of life gets a plain disconnect here.
    EXPECT_EQ(bench.receive(indication(nackTpdu(0)))->getErrorCode(), 0x3004u);
    EXPECT_EQ(bench.takeDown(), (Texts{"req DISCONNECT"}));
    EXPECT_EQ(bench.takeUp(), (Texts{"ind DISCONNECT"}));
    EXPECT_FALSE(bench.layer->isConnected(kPeer));
}

TEST(TransportLayerTest, StopClosesEveryConnectionInAscendingAddressOrder)
{
    Bench bench;
    // Opened in descending order, so the ascending order below cannot come from the order of
    // creation.
    for (std::uint16_t peer : {0x1107, 0x1105})
    {
        bench.transmit(request(connectTpdu(), peer));
        bench.receive(confirmation(connectTpdu(), false, peer));
    }
    bench.takeDown();
    bench.takeUp();
    // Closing sends telegrams down and indications up, so the link layer and the user queue must
    // still be attached while the transport layer stops.
    bench.stack.stop();
    const auto down = bench.takeDownBytes();
    const auto up = bench.takeUpBytes();
    ASSERT_EQ(down.size(), 2u);
    ASSERT_EQ(up.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const unsigned int peer = i == 0 ? 0x1105 : 0x1107;
        EXPECT_EQ(describe(down[i]), "req DISCONNECT");
        EXPECT_EQ(describe(up[i]), "ind DISCONNECT");
        EXPECT_EQ(static_cast<unsigned>((down[i][6] << 8) | down[i][7]), peer);
        EXPECT_EQ(static_cast<unsigned>((up[i][6] << 8) | up[i][7]), peer);
    }
    EXPECT_EQ(bench.layer->getConnectionCount(), 0u);
    EXPECT_FALSE(bench.stack.isConnected(0x1105));
}

// Each object is built without one of its parts, which is accepted at that point. The failure
// comes at first use, as an exception whose message is the name of the missing member instead of
// an access through a null pointer.
TEST(TransportLayerTest, MissingContextMembersAreNamed)
{
    Bench bench;
    auto record = bench.layer->getConnection(kPeer);
    ActionContext noFrame{*record, std::make_shared<ProtocolPacket>(), bench.layer.get(), nullptr};
    test::expectPocoFailure<Poco::NullPointerException>(
        [&] { TransportLayerActions::connectToDestination(noFrame); }, "frame_");
    ActionContext noPacket{*record, nullptr, bench.layer.get(), nullptr};
    test::expectPocoFailure<Poco::NullPointerException>([&] { TransportLayerActions::ignorePacket(noPacket); },
                                                        "protocolPacket_");
    TransportLayerConnection orphan(kPeer, nullptr);
    test::expectPocoFailure<Poco::NullPointerException>([&] { orphan.getProtocolStack(); }, "protocolStack_");
}
