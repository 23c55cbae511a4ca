#pragma once

#include "knx/ByteFormatter.h"
#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

/// A body that opens with a communication channel id and a status octet: the connect,
/// connection-state and disconnect responses.
class ChannelStatusBody : public KnxNetIpBody
{
public:
    explicit ChannelStatusBody(std::uint16_t serviceTypeId);
    ~ChannelStatusBody() override;

    void setChannelId(std::uint8_t id) { channelId_.set(id); }
    std::uint8_t getChannelId() const { return channelId_.get(); }
    void setStatusCode(std::uint8_t status) { statusCode_.set(status); }
    std::uint8_t getStatusCode() const { return statusCode_.get(); }

private:
    ByteFormatter channelId_;
    ByteFormatter statusCode_;
};

} // namespace knx
} // namespace tarvo
