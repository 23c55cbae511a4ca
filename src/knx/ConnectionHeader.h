#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/SealedFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// The 4-octet connection header of tunnelling and device-configuration messages.
class ConnectionHeader : public Formatter
{
public:
    ConnectionHeader();
    ~ConnectionHeader() override;

    /// Length := size (4), status := 0.
    void setDefaults() override;

    std::uint8_t getLength() const { return length_.get(); }
    void setChannelId(std::uint8_t id) { channelId_.set(id); }
    std::uint8_t getChannelId() const { return channelId_.get(); }
    void setSequenceCounter(std::uint8_t counter) { sequenceCounter_.set(counter); }
    std::uint8_t getSequenceCounter() const { return sequenceCounter_.get(); }
    void setStatusCode(std::uint8_t status) { statusCode_.set(status); }
    std::uint8_t getStatusCode() const { return statusCode_.get(); }

protected:
    /// Its own four fields bound to their classes while nothing was put before them.
    std::uint64_t readImpl(const Buffer& buffer) override;

private:
    SealedFormatter<ByteFormatter> length_;
    SealedFormatter<ByteFormatter> channelId_;
    SealedFormatter<ByteFormatter> sequenceCounter_;
    SealedFormatter<ByteFormatter> statusCode_;
};

} // namespace knx
} // namespace tarvo
