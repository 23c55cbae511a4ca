#pragma once

#include <cstdint>

namespace tarvo::knx {
class DataAckBody;
}

namespace tarvo::access {

/// Fills a data acknowledgement body: defaults, channel id, sequence counter and status 0x00.
class DataAckBuilder
{
public:
    DataAckBuilder() = delete;

    static void build(knx::DataAckBody& body, std::uint8_t channelId, std::uint8_t sequenceCounter);
};

} // namespace tarvo::access
