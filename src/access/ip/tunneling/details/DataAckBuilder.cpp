/*
 * Prepares a data acknowledgement from the channel id and counter its caller supplies.
 */
#include "access/ip/tunneling/details/DataAckBuilder.h"

#include "knx/DataAckBody.h"

namespace tarvo::access {

void DataAckBuilder::build(knx::DataAckBody& body, std::uint8_t channelId, std::uint8_t sequenceCounter)
{
    // Defaults go first, or they could overwrite the values set below.
    body.setDefaults();
    knx::ConnectionHeader& header = body.getConnectionHeader();
    header.setDefaults();
    header.setChannelId(channelId);
    header.setSequenceCounter(sequenceCounter);
    header.setStatusCode(0x00);
}

} // namespace tarvo::access
