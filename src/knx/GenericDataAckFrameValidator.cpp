/*
 * Matches an acknowledge against the channel id and sequence counter fixed at construction. Both
 * comparisons come first, so one for another request is rejected before the inherited frame check
 * runs.
 */
#include "knx/GenericDataAckFrameValidator.h"

namespace tarvo {
namespace knx {

GenericDataAckFrameValidator::GenericDataAckFrameValidator(std::uint8_t channelId, std::uint8_t sequenceCounter)
    : channelId_(channelId)
    , sequenceCounter_(sequenceCounter)
{
}

GenericDataAckFrameValidator::~GenericDataAckFrameValidator() = default;

bool GenericDataAckFrameValidator::isValid() const
{
    const ConnectionHeader& header = getBody().getConnectionHeader();
    return header.getChannelId() == channelId_ && header.getSequenceCounter() == sequenceCounter_ &&
           KnxNetIpFrame::isValid();
}

} // namespace knx
} // namespace tarvo
