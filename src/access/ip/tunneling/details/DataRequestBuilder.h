#pragma once

#include <cstdint>
#include <vector>

namespace tarvo::knx {
class DataRequestBody;
} // namespace tarvo::knx

namespace tarvo::access {

/// Fills a data request body: defaults, channel id and sequence counter in its connection
/// header, the telegram as its payload.
class DataRequestBuilder
{
public:
    DataRequestBuilder() = delete;

    static void build(knx::DataRequestBody& body, const std::vector<std::uint8_t>& telegram, std::uint8_t channelId,
                      std::uint8_t sequenceCounter);
};

} // namespace tarvo::access
