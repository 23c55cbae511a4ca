/*
 * Wraps a telegram in a data request body for one channel and sequence number.
 */
#include "access/ip/tunneling/details/DataRequestBuilder.h"

#include "knx/DataRequestBody.h"

namespace tarvo::access {

void DataRequestBuilder::build(knx::DataRequestBody& body, const std::vector<std::uint8_t>& telegram,
                               std::uint8_t channelId, std::uint8_t sequenceCounter)
{
    // Body and header defaults precede the values below, which they could otherwise overwrite.
    body.setDefaults();
    knx::ConnectionHeader& header = body.getConnectionHeader();
    header.setDefaults();
    header.setChannelId(channelId);
    header.setSequenceCounter(sequenceCounter);
    body.setTelegram(telegram);
}

} // namespace tarvo::access
