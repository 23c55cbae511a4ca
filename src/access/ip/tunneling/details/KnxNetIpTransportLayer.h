#pragma once

#include "access/ip/tunneling/details/KnxNetIpLayer.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace tarvo::knx {
class AbstractFormatter;
}

namespace tarvo::frame::knxnetip {
class KnxNetIpFrame;
}

namespace tarvo::access {

/// The upper layer of a KNXnet/IP connector: request/response exchanges with time-outs and
/// repetitions (control frames, data frames and their acknowledgements), received frames
/// up to the connector, and the end of the socket layer reported to it. The two kinds
/// differ only in their exchange rule (how often each exchange is attempted, and whether
/// data frames are acknowledged); the time-outs come from the connector.
class KnxNetIpTransportLayer : public KnxNetIpLayer
{
public:
    enum ControlFrameType
    {
        Connect = 0,
        Disconnect = 1,
        ConnectionState = 2
    };

    /// Repetitions after the first attempt, per control frame type and for data frames,
    /// and whether a data frame waits for its acknowledgement.
    struct ExchangeRule
    {
        std::array<unsigned int, 3> controlRetries;
        unsigned int dataRetries;
        bool acknowledged;
    };

    KnxNetIpTransportLayer(KnxNetIpConnector& connector, const ExchangeRule& rule);
    ~KnxNetIpTransportLayer() override;

    /// The sequence counter of the next data frame this client sends.
    std::uint8_t getSendSequenceCounter() const { return _sendSequenceCounter.load(); }
    const ExchangeRule& getExchangeRule() const { return _rule; }

    /// To the socket layer.
    void sendKnxNetIpFrame(const std::vector<std::uint8_t>& frame) override;
    /// To the connector's dispatch.
    void onRcvdKnxNetIpFrame(std::shared_ptr<KnxNetIpPacket> packet) override;
    /// The socket layer ended: the connector loses its channel (events 5, 4).
    void onTerminate() override;

    /// One control exchange: the answer is the first frame that `answer` reads as valid.
    /// After a connect that is acknowledged by rule, the send sequence counter is 0.
    virtual std::shared_ptr<KnxNetIpPacket> sendControlFrame(ControlFrameType type,
                                                             const std::vector<std::uint8_t>& frame,
                                                             knx::AbstractFormatter& answer, long timeout);
    /// The same, with the answer recognised by its service type and copied into a frame view.
    virtual std::shared_ptr<KnxNetIpPacket> sendControlFrame(ControlFrameType type,
                                                             const std::vector<std::uint8_t>& frame,
                                                             frame::knxnetip::KnxNetIpFrame& answer,
                                                             std::uint16_t serviceType, long timeout);
    /// One data frame. Acknowledged: waits for the acknowledgement of this channel and
    /// counter, checks its status, then advances the counter. Otherwise: only sends.
    virtual void sendDataFrame(const std::vector<std::uint8_t>& frame, std::uint8_t channelId);

    /// Sends and waits on a private receive queue opened before the send; repeats `retries`
    /// times after a time-out, not after a socket error (rethrown). No answer at all:
    /// NoResponseLocalDeviceException (4105).
    std::shared_ptr<KnxNetIpPacket> sendAndWait(const std::vector<std::uint8_t>& frame,
                                                knx::AbstractFormatter& answer, long timeout,
                                                unsigned int retries);
    std::shared_ptr<KnxNetIpPacket> sendAndWait(const std::vector<std::uint8_t>& frame,
                                                frame::knxnetip::KnxNetIpFrame& answer, std::uint16_t serviceType,
                                                long timeout, unsigned int retries);

private:
    template <class MakePolicy>
    std::shared_ptr<KnxNetIpPacket> exchange(const std::vector<std::uint8_t>& frame, long timeout,
                                             unsigned int retries, MakePolicy makePolicy);
    void afterControlFrame(ControlFrameType type);

    ExchangeRule _rule;
    std::atomic<std::uint8_t> _sendSequenceCounter{0};
};

} // namespace tarvo::access
