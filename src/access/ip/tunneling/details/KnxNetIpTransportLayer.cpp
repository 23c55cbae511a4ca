/*
 * Runs request/response exchanges for a connector and passes received frames and the end of the
 * channel up to it. Both sendControlFrame overloads and acknowledged data frames go through
 * sendAndWait into exchange, which opens a queue, sends, waits and repeats as the exchange rule
 * allows. The send sequence counter is the state shared between calls: an acknowledged connect
 * resets it, and a data frame advances it only after its acknowledgement has been accepted.
 */
#include "access/ip/tunneling/details/KnxNetIpTransportLayer.h"

#include "access/core/AccessPortException.h"
#include "access/ip/details/KnxNetIpPacket.h"
#include "access/ip/tunneling/details/KnxNetIpConnector.h"
#include "access/ip/tunneling/details/KnxNetIpTelegramWaitPolicy.h"
#include "connector/ScopedQueueConnectorRxQueue.h"
#include "connector/WaitPacket.h"
#include "knx/GenericDataAckFrameValidator.h"
#include "utility/WaitCancellation.h"

#include <Poco/Logger.h>
#include <Poco/Net/NetException.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>

namespace tarvo::access {

namespace {

Poco::Logger& logger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.access.KnxNetIpTransportLayer");
    return instance;
}

/// The acknowledgements of data requests: TUNNELLING_ACK, DEVICE_CONFIGURATION_ACK and the
/// Vexo-protocol acknowledgement.
constexpr std::uint16_t kDataAckServices[] = {0x0311, 0x0421, 0xF081};

/// The acknowledgement of one data request. A data request of the server that happens to
/// carry the same channel and counter is no acknowledgement.
class DataAckValidator : public knx::GenericDataAckFrameValidator
{
public:
    using GenericDataAckFrameValidator::GenericDataAckFrameValidator;

    bool isValid() const override
    {
        // The service type is tested first, and the base class then compares the channel and
        // counter given to the constructor.
        const std::uint16_t service = getHeader().getServiceTypeId();
        return std::find(std::begin(kDataAckServices), std::end(kDataAckServices), service) !=
                   std::end(kDataAckServices) &&
               GenericDataAckFrameValidator::isValid();
    }
};

} // namespace

KnxNetIpTransportLayer::KnxNetIpTransportLayer(KnxNetIpConnector& connector, const ExchangeRule& rule)
    : KnxNetIpLayer(connector), _rule(rule)
{
}

KnxNetIpTransportLayer::~KnxNetIpTransportLayer() = default;

void KnxNetIpTransportLayer::sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame)
{
    sendLowerLayer(frame);
}

void KnxNetIpTransportLayer::onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet)
{
    getConnector().onRcvdKnxNetIpFrame(std::move(packet));
}

void KnxNetIpTransportLayer::onTerminate()
{
    getConnector().onChannelTerminated();
}

std::shared_ptr<KnxNetIpPacket> KnxNetIpTransportLayer::sendControlFrame(ControlFrameType type,
                                                                         const std::vector<std::uint8_t>& frame,
                                                                         knx::AbstractFormatter& answer, long timeout)
{
    // The enum value is the index into the rule's array, so the enumerators must stay within 0 to
    // 2; at() throws before anything is sent otherwise.
    auto packet = sendAndWait(frame, answer, timeout, _rule.controlRetries.at(type));
    afterControlFrame(type);
    return packet;
}

std::shared_ptr<KnxNetIpPacket> KnxNetIpTransportLayer::sendControlFrame(ControlFrameType type,
                                                                         const std::vector<std::uint8_t>& frame,
                                                                         frame::knxnetip::KnxNetIpFrame& answer,
                                                                         std::uint16_t serviceType, long timeout)
{
    auto packet = sendAndWait(frame, answer, serviceType, timeout, _rule.controlRetries.at(type));
    afterControlFrame(type);
    return packet;
}

void KnxNetIpTransportLayer::afterControlFrame(ControlFrameType type)
{
    // Reached only when the exchange returned an answer, so a failed connect leaves the counter as
    // it was.
    if (type == Connect && _rule.acknowledged)
        _sendSequenceCounter.store(0);
}

void KnxNetIpTransportLayer::sendDataFrame(const std::vector<std::uint8_t>& frame, std::uint8_t channelId)
{
    if (!_rule.acknowledged)
    {
        sendKnxNetIpFrame(frame);
        return;
    }
    // The counter is read here and stored again at the end, which is not one atomic step. Callers
    // must therefore serialise data frames, as sendFeatureService does with the control semaphore;
    // two overlapping calls would wait for the same counter.
    const std::uint8_t counter = _sendSequenceCounter.load();
    DataAckValidator ack(channelId, counter);
    sendAndWait(frame, ack, getConnector().getTimeouts().dataAck, _rule.dataRetries);
    // The validator still holds the acknowledgement it accepted. If the status check throws, the
    // store below is skipped and the next data frame uses the same counter again.
    validateStatusCode(ack.getBody().getConnectionHeader().getStatusCode());
    // The cast wraps the counter within one octet: after 255 comes 0.
    _sendSequenceCounter.store(static_cast<std::uint8_t>(counter + 1));
}

std::shared_ptr<KnxNetIpPacket> KnxNetIpTransportLayer::sendAndWait(const std::vector<std::uint8_t>& frame,
                                                                    knx::AbstractFormatter& answer, long timeout,
                                                                    unsigned int retries)
{
    // Each attempt has its own queue, so the policy is built anew for each one, while the answer
    // object is shared by reference across attempts.
    return exchange(frame, timeout, retries,
                    [&](connector::Connector& queue) { return KnxNetIpTelegramWaitPolicy(queue, answer); });
}

std::shared_ptr<KnxNetIpPacket> KnxNetIpTransportLayer::sendAndWait(const std::vector<std::uint8_t>& frame,
                                                                    frame::knxnetip::KnxNetIpFrame& answer,
                                                                    std::uint16_t serviceType, long timeout,
                                                                    unsigned int retries)
{
    return exchange(frame, timeout, retries, [&](connector::Connector& queue) {
        return KnxNetIpTelegramWaitPolicy(queue, answer, serviceType);
    });
}

template <class MakePolicy>
std::shared_ptr<KnxNetIpPacket> KnxNetIpTransportLayer::exchange(const std::vector<std::uint8_t>& frame, long timeout,
                                                                 unsigned int retries, MakePolicy makePolicy)
{
    // The variable counts failed attempts. With retries 0 the first failure makes it 1, which
    // exceeds 0 and ends the exchange; with retries 2 the frame is sent up to three times.
    for (unsigned int attempt = 0;;)
    {
        try
        {
            // Opening the queue before the send keeps a fast answer from arriving unseen. It
            // closes with the scope, so a repetition starts with an empty queue.
            connector::ScopedQueueConnectorRxQueue queue(getConnector());
            sendKnxNetIpFrame(frame);
            auto policy = makePolicy(queue);
            return connector::waitPacketWithPolicy<KnxNetIpPacket>(policy, static_cast<unsigned long>(timeout));
        }
        catch (const Poco::Net::NetException& e)
        {
            // NetException derives from Poco::Exception, so this handler must precede the general
            // one, or socket errors would be repeated like time-outs.
            poco_warning(logger(), fmt::format("Error in sendAndWait: {}", e.displayText()));
            throw;
        }
        catch (const utility::WaitCancelledException&)
        {
            // The thread's worker gave the exchange up: no repetition.
            throw;
        }
        catch (const Poco::Exception&)
        {
            // Any other Poco exception counts as a failed attempt, not just a time-out. Exceptions
            // from outside the Poco hierarchy leave the loop at once.
            ++attempt;
            poco_warning(logger(), fmt::format("sendAndWait, (Retries {})", attempt));
            if (attempt > retries)
                throw NoResponseLocalDeviceException(fmt::format("No answer after {} attempts", attempt));
        }
    }
}

} // namespace tarvo::access
