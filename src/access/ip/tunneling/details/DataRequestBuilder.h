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
    /// A whole data request of the frame class (its body a data request body), built as above.
    template <class Frame>
    static void write(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& telegram,
                      std::uint8_t channelId, std::uint8_t sequenceCounter)
    {
        Frame frame;
        build(frame.getBody(), telegram, channelId, sequenceCounter);
        frame.write(bytes);
    }
};

} // namespace tarvo::access
