#pragma once

#include <cstdint>

namespace tarvo {
namespace knx {

/// Accepts a frame F (a response about one channel) only when its body names the channel
/// of the connection that waits for it.
template <class F>
class ChannelIdValidator : public F
{
public:
    explicit ChannelIdValidator(std::uint8_t channelId) : channelId_(channelId) {}

    bool isValid() const override { return this->getBody().getChannelId() == channelId_ && F::isValid(); }

private:
    std::uint8_t channelId_;
};

} // namespace knx
} // namespace tarvo
