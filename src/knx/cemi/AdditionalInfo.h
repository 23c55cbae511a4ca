#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {
namespace cemi {

/// The additional-information block of a cEMI telegram as raw bytes: a length octet and that
/// many bytes, whose items are not interpreted here. It holds at most 255 bytes.
class AdditionalInfo : public AbstractFormatter
{
public:
    static constexpr std::size_t MaxLength = 255;

    AdditionalInfo() = default;
    ~AdditionalInfo() override;

    /// The bytes plus the length octet.
    std::uint64_t size() const override { return bytes_.size() + 1; }
    bool isValid() const override;
    void setDefaults() override;

    /// Resizes the bytes to length (new bytes zero).
    void setLength(std::uint8_t length) { bytes_.resize(length); }
    std::uint8_t getLength() const { return static_cast<std::uint8_t>(bytes_.size() & 0xFFu); }
    void setData(const std::vector<std::uint8_t>& bytes) { bytes_ = bytes; }
    const std::vector<std::uint8_t>& getData() const { return bytes_; }
    std::vector<std::uint8_t>& getData() { return bytes_; }

protected:
    // Inline: every cEMI telegram read goes through it, as a rule with an empty block.
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        const std::uint8_t length = buffer.readByte(0);
        if (length == 0)
        {
            bytes_.clear();
            return size();
        }
        const std::uint8_t* data = buffer.readBuffer(1, length);
        bytes_.assign(data, data + length);
        return size();
    }
    /// Fails with Poco::InvalidArgumentException when more bytes are held than the length
    /// octet can announce, rather than writing a block that a reader would cut short.
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace cemi
} // namespace knx
} // namespace tarvo
