#pragma once

#include <cstdint>
#include <vector>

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
    /// A whole data acknowledgement of the frame class (its body a data-ack body), built as above.
    template <class Frame>
    static void write(std::vector<std::uint8_t>& bytes, std::uint8_t channelId, std::uint8_t sequenceCounter)
    {
        Frame frame;
        build(frame.getBody(), channelId, sequenceCounter);
        frame.write(bytes);
    }
};

} // namespace tarvo::access
