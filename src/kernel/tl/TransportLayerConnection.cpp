/*
 * Turns the packets and timer expiries of one remote device into events and runs the matching cell
 * of the state table. A packet enters through onPacket, deriveEvent compares it with the record's
 * counters, the cell's action works on the record through its setters and timers, and the new
 * state is stored last. A timer that fires changes nothing itself but queues a packet that goes
 * through the same steps. Between packets the Tx number stays at that of the unacknowledged
 * request and the Rx number at that of the telegram expected next.
 */
#include "kernel/tl/TransportLayerConnection.h"

#include "connector/PoolTimer.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/ActionContext.h"
#include "kernel/tl/TransportLayerLogger.h"
#include "kernel/tl/TransportLayerStateTable.h"
#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>
#include <Poco/Logger.h>
#include <fmt/format.h>

namespace tarvo::kernel::tl {

namespace {

constexpr std::uint8_t kSequenceModulo = 16;

using Frame = knx::cemi::Frame;
using Event = TransportLayerStateTable::Event;

// Wraps within the sequence range 0 to 15: 14 gives 15, and 15 gives 0.
std::uint8_t next(std::uint8_t number)
{
    return static_cast<std::uint8_t>((number + 1) % kSequenceModulo);
}

// The modulus is added before subtracting so that 0 gives (0 + 16 - 1) % 16 = 15. Without it, 0
// would give -1, stored as 255, which no sequence number equals.
std::uint8_t previous(std::uint8_t number)
{
    return static_cast<std::uint8_t>((number + kSequenceModulo - 1) % kSequenceModulo);
}

} // namespace

TransportLayerConnection::TransportLayerConnection(unsigned int address, ProtocolStack* stack, TransportLayerTimeouts timeouts)
    : _connectionAddress(address),
      _stack(stack),
      _connectionTimer(timeouts.connection),
      _acknowledgeTimer(timeouts.acknowledge)
{
}

// The timer callbacks hold a bare pointer to this record, so both timers must be at rest before
// its members go away.
TransportLayerConnection::~TransportLayerConnection()
{
    _acknowledgeTimer.stop();
    _connectionTimer.stop();
}

void TransportLayerConnection::setState(int state)
{
    _state = state;
}

int TransportLayerConnection::getState() const
{
    return _state;
}

bool TransportLayerConnection::isClosed() const
{
    return _state == Closed;
}

void TransportLayerConnection::resetSequenceNumberTx()
{
    _sequenceNumberTx = 0;
}

// Call this only once the outstanding request is acknowledged; moving on earlier would make its
// acknowledgement look like one for another telegram.
void TransportLayerConnection::incrementSequenceNumberTx()
{
    _sequenceNumberTx = next(_sequenceNumberTx);
}

// Larger values are reduced to the sequence range, so 18 becomes 2.
void TransportLayerConnection::setSequenceNumberTx(std::uint8_t number)
{
    _sequenceNumberTx = static_cast<std::uint8_t>(number % kSequenceModulo);
}

std::uint8_t TransportLayerConnection::getSequenceNumberTx() const
{
    return _sequenceNumberTx;
}

void TransportLayerConnection::resetSequenceNumberRx()
{
    _sequenceNumberRx = 0;
}

void TransportLayerConnection::incrementSequenceNumberRx()
{
    _sequenceNumberRx = next(_sequenceNumberRx);
}

void TransportLayerConnection::setSequenceNumberRx(std::uint8_t number)
{
    _sequenceNumberRx = static_cast<std::uint8_t>(number % kSequenceModulo);
}

std::uint8_t TransportLayerConnection::getSequenceNumberRx() const
{
    return _sequenceNumberRx;
}

void TransportLayerConnection::resetRepeatCount()
{
    _repeatCount = 0;
}

// The count has no cap of its own. The limit comes from deriveEvent, which compares it with
// MaxRepetitions, and from sendDataConnected, which sets it back to 0.
void TransportLayerConnection::incrementRepeatCount()
{
    ++_repeatCount;
}

void TransportLayerConnection::setRepeatCount(std::uint8_t count)
{
    _repeatCount = count;
}

std::uint8_t TransportLayerConnection::getRepeatCount() const
{
    return _repeatCount;
}

// Set this before starting a timer: the callbacks read the address when they fire and queue their
// event under it.
void TransportLayerConnection::setConnectionAddress(unsigned int address)
{
    _connectionAddress = address;
}

unsigned int TransportLayerConnection::getConnectionAddress() const
{
    return _connectionAddress;
}

void TransportLayerConnection::setEverSeenSignOfLife(bool seen)
{
    _everSeenSignOfLife = seen;
}

bool TransportLayerConnection::getEverSeenSignOfLife() const
{
    return _everSeenSignOfLife;
}

// Shares ownership of the packet, which keeps it alive for repetitions until the next request
// replaces it.
void TransportLayerConnection::setDataRequest(std::shared_ptr<ProtocolPacket> request)
{
    _dataRequest = std::move(request);
}

std::shared_ptr<ProtocolPacket> TransportLayerConnection::getDataRequest() const
{
    return _dataRequest;
}

void TransportLayerConnection::setProtocolStack(ProtocolStack* stack)
{
    _stack = stack;
}

ProtocolStack& TransportLayerConnection::getProtocolStack() const
{
    if (!_stack)
        throw Poco::NullPointerException("protocolStack_");
    return *_stack;
}

// Timers

void TransportLayerConnection::startConnectionTimer()
{
    stopConnectionTimer();
    // The callback captures the record itself, not a shared pointer, and so relies on the
    // destructor stopping the timer.
    connector::startTimer(_connectionTimer, [this] { onConnectionTimer(_connectionTimer); });
}

void TransportLayerConnection::stopConnectionTimer()
{
    _connectionTimer.stop();
}

void TransportLayerConnection::restartConnectionTimer()
{
    stopConnectionTimer();
    startConnectionTimer();
}

void TransportLayerConnection::startAcknowledgeTimer()
{
    stopAcknowledgeTimer();
    connector::startTimer(_acknowledgeTimer, [this] { onAcknowledgeTimer(_acknowledgeTimer); });
}

void TransportLayerConnection::stopAcknowledgeTimer()
{
    _acknowledgeTimer.stop();
}

// Runs on a pool thread, so it only queues the expiry. Running the state table from here would
// race with the event worker, which uses the record without a lock.
void TransportLayerConnection::onConnectionTimer(connector::PoolTimer&)
{
    postTimerEvent(getProtocolStack(), _connectionAddress, ConnectionTimeout);
}

void TransportLayerConnection::onAcknowledgeTimer(connector::PoolTimer&)
{
    postTimerEvent(getProtocolStack(), _connectionAddress, AcknowledgeTimeout);
}

// The event names the connection by address and carries no pointer to the record, so a queued
// event does not keep the record alive.
void TransportLayerConnection::postTimerEvent(ProtocolStack& stack, unsigned int address, std::uint8_t kind)
{
    auto event = std::make_shared<ProtocolPacket>(ProtocolPacket::TimerEvent, address,
                                                  static_cast<int>(ProtocolPacket::Transmit));
    event->setBuffer({kind});
    stack.addToQueue(std::move(event));
}

// Events

void TransportLayerConnection::onPacket(ProtocolLayer& layer, const std::shared_ptr<ProtocolPacket>& packet)
{
    onPacket(layer, packet, nullptr);
}

// A caller that passes a frame must have read this packet's telegram into it. Actions write to
// that same view, so after a data request the caller sees the assigned sequence number.
void TransportLayerConnection::onPacket(ProtocolLayer& layer, const std::shared_ptr<ProtocolPacket>& packet,
                                        knx::cemi::TelegramView* frame)
{
    // Declared outside the block below because the action still uses it through the context.
    knx::cemi::TelegramView local;
    if (!frame)
    {
        frame = &local;
        // For a timer event the view stays unread, so actions run for one must not rely on the
        // frame's addresses or sequence number.
        if (packet->getType() == ProtocolPacket::Telegram)
            local.read(static_cast<const ProtocolPacket&>(*packet).getTelegramBuffer());
    }
    const int event = deriveEvent(*packet, *frame);
    if (event == Event::NoEvent)
        return;
    // The cell is chosen by the state before the action, and its next state is applied whatever
    // the action did to the counters.
    const TransportLayerStateTable::Cell& cell = TransportLayerStateTable::cell(event, _state);
    ActionContext context{*this, packet, &layer, frame};
    cell.action(context);
    // Logged before the assignment below, so that the message shows the old state next to the new
    // one.
    poco_debug(transportLayerLogger(), fmt::format("Connection 0x{:04X}: event {} in state {} -> state {}",
                                                   _connectionAddress, event, _state, cell.next));
    // Reached only if the action did not throw. After an exception the old state remains, though
    // timers or counters the action had already changed stay changed.
    _state = cell.next;
}

// Only reads the record. The packet type is checked first, because the frame has content only for
// a telegram packet.
int TransportLayerConnection::deriveEvent(const ProtocolPacket& packet, const knx::cemi::TelegramView& frame) const
{
    if (packet.getType() == ProtocolPacket::TimerEvent)
    {
        const std::vector<std::uint8_t>& payload = packet.getBuffer();
        // An empty payload names no timer and must be caught before its first byte is read.
        if (payload.empty())
            return Event::NoEvent;
        if (payload[0] == ConnectionTimeout)
            return Event::ConnectionTimeout;
        if (payload[0] != AcknowledgeTimeout)
            return Event::NoEvent;
        // The count holds the repetitions already sent. With a limit of 3, counts 0, 1 and 2 give
        // AcknowledgeTimeout; at 3, after four transmissions in total, the request is exhausted.
        if (_repeatCount < MaxRepetitions)
            return Event::AcknowledgeTimeout;
        // The two exhausted events let the table treat a peer that has answered before differently
        // from one that never did.
        return _everSeenSignOfLife ? Event::AcknowledgeTimeoutExhaustedAlive : Event::AcknowledgeTimeoutExhaustedSilent;
    }
    if (packet.getType() != ProtocolPacket::Telegram)
        return Event::NoEvent;

    const unsigned type = frame.getTransportType();
    // Used only for received data, T_ACK and T_NACK; the other events do not depend on it.
    const std::uint8_t sequence = frame.getSequenceNumber();
    switch (frame.getMessageCode())
    {
    case knx::cemi::LDataReq:
        switch (type)
        {
        case Frame::T_Data_Connected:
            return Event::DataRequest;
        case Frame::T_Connect:
            return Event::ConnectRequest;
        case Frame::T_Disconnect:
            return Event::DisconnectRequest;
        // Group, broadcast and unnumbered telegrams end here and cause no transition.
        default:
            return Event::NoEvent;
        }
    case knx::cemi::LDataInd:
        switch (type)
        {
        case Frame::T_Connect:
            return Event::ConnectReceived;
        case Frame::T_Disconnect:
            return Event::DisconnectReceived;
        case Frame::T_Data_Connected:
            // With Rx at 5, number 5 is expected, 4 is a repetition of the telegram accepted last,
            // and any other number is out of sequence. At Rx 0 the repetition is 15.
            if (sequence == _sequenceNumberRx)
                return Event::DataReceivedExpected;
            return sequence == previous(_sequenceNumberRx) ? Event::DataReceivedRepeated : Event::DataReceivedOther;
        case Frame::T_ACK:
            // Tx still holds the number of the request on its way, because it advances only when
            // the acknowledgement is handled.
            return sequence == _sequenceNumberTx ? Event::AckReceivedMatching : Event::AckReceivedOther;
        case Frame::T_NACK:
            if (sequence != _sequenceNumberTx)
                return Event::NackReceivedOther;
            // Refusals and acknowledge timeouts share one repeat count: after two timeouts and one
            // T_NACK that were each answered by a repetition, the next matching T_NACK is
            // exhausted.
            return _repeatCount < MaxRepetitions ? Event::NackReceivedMatching : Event::NackReceivedMatchingExhausted;
        default:
            return Event::NoEvent;
        }
    case knx::cemi::LDataCon:
        switch (type)
        {
        case Frame::T_Connect:
            // Only the confirmation of a connect is split by its flag; the confirmations below
            // give the same event whether positive or negative.
            return frame.getConfirmFlag() == 0 ? Event::ConnectConfirmedPositive : Event::ConnectConfirmedNegative;
        case Frame::T_Disconnect:
            return Event::DisconnectConfirmed;
        case Frame::T_Data_Connected:
            return Event::DataConfirmed;
        case Frame::T_ACK:
            return Event::AckConfirmed;
        case Frame::T_NACK:
            return Event::NackConfirmed;
        default:
            return Event::NoEvent;
        }
    default:
        return Event::NoEvent;
    }
}

} // namespace tarvo::kernel::tl
