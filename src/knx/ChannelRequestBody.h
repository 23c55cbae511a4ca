#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Hpai.h"
#include "knx/KnxNetIpBody.h"

namespace tarvo {
namespace knx {

/// A request about an open channel: channel id, a reserved octet and the client's control
/// endpoint (connection-state and disconnect requests).
class ChannelRequestBody : public KnxNetIpBody
{
public:
    explicit ChannelRequestBody(std::uint16_t serviceTypeId);
    ~ChannelRequestBody() override;

    /// The reserved octet := 0.
    void setDefaults() override;

    void setChannelId(std::uint8_t id) { channelId_.set(id); }
    std::uint8_t getChannelId() const { return channelId_.get(); }
    Hpai& getHpai() { return hpai_; }
    const Hpai& getHpai() const { return hpai_; }

private:
    ByteFormatter channelId_;
    ByteFormatter reserved_;
    Hpai hpai_;
};

} // namespace knx
} // namespace tarvo
