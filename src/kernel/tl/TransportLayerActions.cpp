/*
 * Carries out the protocol steps of a KNX transport connection: builds control telegrams for the
 * peer, reports confirmations and disconnects to the user, and keeps the record's timers, sequence
 * numbers and repeat count in step. TransportLayerConnection::onPacket picks an action from the
 * state table, runs it with an ActionContext and stores the next state once it has returned. New
 * telegrams leave through passPacketDown or routePacketToUser, while the fate of the current
 * packet is told separately by setPacketError. sendDataConnected must have stored a request before
 * repeatDataConnected or confirmDataConnected can run.
 */
#include "kernel/tl/TransportLayerActions.h"

#include "access/core/KnxPacket.h"
#include "kernel/ProtocolStack.h"
#include "kernel/core/KernelErrorCodes.h"
#include "kernel/core/ProtocolLayer.h"
#include "kernel/core/ProtocolPacket.h"
#include "kernel/tl/ActionContext.h"
#include "kernel/tl/TransportLayerConnection.h"
#include "knx/TransportLayerPdu.h"
#include "knx/cemi/Frame.h"

#include <Poco/Exception.h>

namespace tarvo::kernel::tl {

namespace {

constexpr std::uint8_t kSystemPriority = 0;

using PduBuilder = void (*)(knx::AbstractFrame&);

/// A control telegram of the transport layer to or about the record's peer: the message code,
/// the service's TPCI, system priority, the peer as destination; every other field keeps the
/// telegram model's default.
std::shared_ptr<ProtocolPacket> controlTelegram(ActionContext& context, std::uint8_t messageCode, PduBuilder pdu,
                                                std::uint8_t sequenceNumber = 0, bool confirmFlag = false)
{
    knx::cemi::TelegramView telegram;
    telegram.setDefaults();
    telegram.setMessageCode(messageCode);
    pdu(telegram);
    telegram.setSequenceNumber(sequenceNumber);
    telegram.setPriority(kSystemPriority);
    // The flag follows the reading in deriveEvent, where 0 is a positive confirmation and any
    // other value a negative one.
    telegram.setConfirmFlag(confirmFlag ? 1 : 0);
    telegram.setDestAddress(static_cast<std::uint16_t>(context.connection_.getConnectionAddress()));
    // The packet starts with an empty telegram buffer, so the telegram has to be written into it
    // before it is handed on.
    auto packet = TransportLayerActions::createTransportPacket(context.packet());
    telegram.write(packet->getTelegramBuffer());
    return packet;
}

void stopTimers(TransportLayerConnection& connection)
{
    connection.stopConnectionTimer();
    connection.stopAcknowledgeTimer();
}

/// Both timers stopped, a T_Disconnect to the peer, a T_Disconnect indication to the user
/// with the confirm flag, and the error on the current packet.
void closeConnection(ActionContext& context, bool confirmFlag, unsigned int code)
{
    // Stopped first, because a timer left running would queue an expiry for a connection that is
    // being given up.
    stopTimers(context.connection_);
    TransportLayerActions::passPacketDown(context, controlTelegram(context, knx::cemi::LDataReq, knx::create_T_Disconnect_PDU));
    TransportLayerActions::routePacketToUser(
        context, controlTelegram(context, knx::cemi::LDataInd, knx::create_T_Disconnect_PDU, 0, confirmFlag));
    TransportLayerActions::setPacketError(context, code);
}

/// Both timers stopped and a T_Disconnect telegram of the message code to the user.
void disconnectToUser(ActionContext& context, std::uint8_t messageCode, bool confirmFlag)
{
    stopTimers(context.connection_);
    TransportLayerActions::routePacketToUser(
        context, controlTelegram(context, messageCode, knx::create_T_Disconnect_PDU, 0, confirmFlag));
}

/// A T_ACK or T_NACK for the sequence number to the peer; the peer has shown a sign of life.
void answerPeer(ActionContext& context, PduBuilder pdu, std::uint8_t sequenceNumber)
{
    TransportLayerActions::passPacketDown(context, controlTelegram(context, knx::cemi::LDataReq, pdu, sequenceNumber));
    // Traffic from the peer gives the connection a full new period. The sign of life makes a later
    // exhausted acknowledge timeout count as AcknowledgeTimeoutExhaustedAlive instead of Silent.
    context.connection_.restartConnectionTimer();
    context.connection_.setEverSeenSignOfLife(true);
}

/// The stored data request; Poco::NullPointerException "dataRequest_" before the first one.
std::shared_ptr<ProtocolPacket> storedRequest(const TransportLayerConnection& connection)
{
    std::shared_ptr<ProtocolPacket> request = connection.getDataRequest();
    if (!request)
        throw Poco::NullPointerException("dataRequest_");
    return request;
}

// Both directions start numbering at 0, so the first request sent and the first one expected carry
// 0. The address is set before the timer starts because the timer event is queued under that
// address. The acknowledge timer stays off until a data request goes out.
void connect(ActionContext& context, unsigned int address, bool signOfLife)
{
    TransportLayerConnection& connection = context.connection_;
    connection.setConnectionAddress(address);
    connection.resetSequenceNumberTx();
    connection.resetSequenceNumberRx();
    connection.startConnectionTimer();
    connection.setEverSeenSignOfLife(signOfLife);
}

} // namespace

// Actions

void TransportLayerActions::doNothing(ActionContext&) {}

void TransportLayerActions::ignorePacket(ActionContext& context)
{
    setPacketError(context, KernelErrorCodes::Ignored);
}

void TransportLayerActions::rejectPacket(ActionContext& context)
{
    setPacketError(context, KernelErrorCodes::Rejected);
}

void TransportLayerActions::refuseDisconnected(ActionContext& context)
{
    setPacketError(context, KernelErrorCodes::Disconnected);
}

// The peer of an outgoing connect is its destination. It has not answered yet, hence no sign of
// life.
void TransportLayerActions::connectToDestination(ActionContext& context)
{
    connect(context, context.frame().getDestAddress(), false);
}

// The peer of a received connect is its source, and the telegram itself is already a sign of life.
void TransportLayerActions::connectFromSource(ActionContext& context)
{
    connect(context, context.frame().getSrcAddress(), true);
}

// Prepares the request but does not send it: the current packet gets no error here and is not
// passed down, so it continues on its own way.
void TransportLayerActions::sendDataConnected(ActionContext& context)
{
    TransportLayerConnection& connection = context.connection_;
    knx::cemi::TelegramView& frame = context.frame();
    // This is the same packet object that is numbered below, so a repetition sends the telegram
    // with its original sequence number.
    connection.setDataRequest(context.protocolPacket_);
    // The number is stamped but not advanced; confirmDataConnected does that. With Tx at 7 the
    // request carries 7, an acknowledgement for 7 matches, and only then does Tx become 8.
    frame.setSequenceNumber(connection.getSequenceNumberTx());
    frame.write(context.packet().getTelegramBuffer());
    // The repetitions are counted per request, so a new one gets the full MaxRepetitions again.
    connection.resetRepeatCount();
    connection.startAcknowledgeTimer();
    connection.restartConnectionTimer();
}

// Sends the stored telegram unchanged, since the peer recognises a repetition by its sequence
// number. The count raised here is what lets deriveEvent report exhaustion.
void TransportLayerActions::repeatDataConnected(ActionContext& context)
{
    TransportLayerConnection& connection = context.connection_;
    const std::shared_ptr<ProtocolPacket> request = storedRequest(connection);
    passPacketDown(context, request);
    connection.incrementRepeatCount();
    connection.startAcknowledgeTimer();
    connection.restartConnectionTimer();
}

// Completes the outstanding request: the user gets a copy of it as a positive confirmation, and
// the acknowledgement that caused this is consumed.
void TransportLayerActions::confirmDataConnected(ActionContext& context)
{
    TransportLayerConnection& connection = context.connection_;
    // Fetched before anything changes, so a missing request throws with timers and sequence number
    // untouched.
    const std::shared_ptr<ProtocolPacket> request = storedRequest(connection);
    connection.stopAcknowledgeTimer();
    connection.restartConnectionTimer();
    connection.incrementSequenceNumberTx();
    knx::cemi::TelegramView confirmation;
    // The telegram is read into a separate view and written to a new packet, which leaves the
    // stored request as it was sent.
    confirmation.read(static_cast<const ProtocolPacket&>(*request).getTelegramBuffer());
    confirmation.setMessageCode(knx::cemi::LDataCon);
    confirmation.setConfirmFlag(0);
    auto packet = createTransportPacket(*request);
    confirmation.write(packet->getTelegramBuffer());
    routePacketToUser(context, packet);
    setPacketError(context, KernelErrorCodes::Ignored);
}

void TransportLayerActions::acknowledgeDataConnected(ActionContext& context)
{
    TransportLayerConnection& connection = context.connection_;
    // The acknowledgement must carry the number just received, so it is built before Rx moves on:
    // with Rx at 15 it acknowledges 15, then expects 0. No error is set, and the data packet can
    // travel on to the user.
    passPacketDown(context,
                   controlTelegram(context, knx::cemi::LDataReq, knx::create_T_ACK_PDU, connection.getSequenceNumberRx()));
    connection.incrementSequenceNumberRx();
    connection.restartConnectionTimer();
    connection.setEverSeenSignOfLife(true);
}

// Acknowledges with the telegram's own number and leaves Rx alone. With Rx at 5, a repeated 4 is
// acknowledged as 4 and 5 is still expected; the error keeps the user from getting the data twice.
void TransportLayerActions::sendAckRepeated(ActionContext& context)
{
    answerPeer(context, knx::create_T_ACK_PDU, context.frame().getSequenceNumber());
    setPacketError(context, KernelErrorCodes::Repeated);
}

// Echoes the unexpected number back in the T_NACK. Rx stays put, so the expected telegram is still
// accepted afterwards.
void TransportLayerActions::sendNackSequenceError(ActionContext& context)
{
    answerPeer(context, knx::create_T_NACK_PDU, context.frame().getSequenceNumber());
    setPacketError(context, KernelErrorCodes::SequenceNumberError);
}

// Touches neither the timers nor the user, unlike the closing actions.
void TransportLayerActions::sendDisconnectIgnore(ActionContext& context)
{
    passPacketDown(context, controlTelegram(context, knx::cemi::LDataReq, knx::create_T_Disconnect_PDU));
    setPacketError(context, KernelErrorCodes::Ignored);
}

// Sets no error on the current packet; the Ignore variant below adds that.
void TransportLayerActions::disconnectConfirmToUser(ActionContext& context)
{
    disconnectToUser(context, knx::cemi::LDataCon, false);
}

void TransportLayerActions::disconnectConfirmToUserIgnore(ActionContext& context)
{
    disconnectConfirmToUser(context);
    setPacketError(context, KernelErrorCodes::Ignored);
}

void TransportLayerActions::disconnectIndicationToUserIgnore(ActionContext& context)
{
    disconnectToUser(context, knx::cemi::LDataInd, false);
    setPacketError(context, KernelErrorCodes::Ignored);
}

// Differs from disconnectIndicationToUserIgnore only in the confirm flag, which is 1 here.
void TransportLayerActions::disconnectIndicationConfirmedIgnore(ActionContext& context)
{
    disconnectToUser(context, knx::cemi::LDataInd, true);
    setPacketError(context, KernelErrorCodes::Ignored);
}

void TransportLayerActions::closeConnectionDisconnected(ActionContext& context)
{
    closeConnection(context, false, KernelErrorCodes::Disconnected);
}

// The user can tell this from closeConnectionDisconnected by the confirm flag, set here and clear
// there; the error code differs too.
void TransportLayerActions::closeConnectionNoResponse(ActionContext& context)
{
    closeConnection(context, true, KernelErrorCodes::ConnectionFailed);
}

// Building blocks

void TransportLayerActions::setPacketError(ActionContext& context, unsigned int code)
{
    context.packet().setError(code, context.layer());
}

std::shared_ptr<ProtocolPacket> TransportLayerActions::createTransportPacket(const ProtocolPacket& source)
{
    // The direction is Transmit even for telegrams meant for the user. That does no harm, as
    // routePacketToUser hands over only the KNX packet inside.
    auto packet = std::make_shared<ProtocolPacket>(ProtocolPacket::Telegram, source.getConnectionNumber(),
                                                   static_cast<int>(ProtocolPacket::Transmit));
    packet->setKnxPacket(std::make_shared<access::KnxPacket>(std::vector<std::uint8_t>()));
    return packet;
}

// Enters below the transport layer, so the telegram does not come back to the state table as a new
// request.
void TransportLayerActions::passPacketDown(ActionContext& context, const std::shared_ptr<ProtocolPacket>& packet)
{
    context.layer().getDown()->transmit(packet);
}

void TransportLayerActions::routePacketToUser(ActionContext& context, const std::shared_ptr<ProtocolPacket>& packet)
{
    context.layer().getProtocolStack().routeToUser(packet->getKnxPacket());
}

} // namespace tarvo::kernel::tl
