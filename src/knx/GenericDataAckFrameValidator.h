#pragma once

#include "knx/KnxNetIpFrames.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Accepts only the acknowledge of one data request: its channel id and sequence counter.
/// The header may name any service type (tunnelling or device configuration).
class GenericDataAckFrameValidator : public GenericDataAckFrame
{
public:
    GenericDataAckFrameValidator(std::uint8_t channelId, std::uint8_t sequenceCounter);
    ~GenericDataAckFrameValidator() override;

    bool isValid() const override;

private:
    std::uint8_t channelId_;
    std::uint8_t sequenceCounter_;
};

} // namespace knx
} // namespace tarvo
