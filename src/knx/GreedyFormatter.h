#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// Takes all the bytes that are left, or at most the limit when one is set (limit >= 0).
/// The only formatter of a telegram that keeps wire bytes: its payload tail.
class GreedyFormatter : public AbstractFormatter
{
public:
    GreedyFormatter() = default;
    ~GreedyFormatter() override;

    std::uint64_t size() const override;
    bool isValid() const override;

    const std::vector<std::uint8_t>& getBuffer() const { return bytes_; }
    std::vector<std::uint8_t>& getBuffer() { return bytes_; }
    /// Copies the bytes; under a limit only the first limit bytes are kept.
    void setBuffer(const std::vector<std::uint8_t>& bytes);
    void setLimit(std::int32_t limit) { limit_ = limit; }
    std::int32_t getLimit() const { return limit_; }
    bool isLimited() const { return limit_ >= 0; }

protected:
    // Inline: the payload of every telegram read goes through it.
    std::uint64_t readImpl(const Buffer& buffer) override
    {
        std::uint64_t count = buffer.getBufferSize();
        if (isLimited() && count > static_cast<std::uint64_t>(limit_))
            count = static_cast<std::uint64_t>(limit_);
        if (count == 0)
        {
            bytes_.clear();
            return 0;
        }
        const std::uint8_t* first = buffer.readBuffer(0, static_cast<std::uint32_t>(count));
        bytes_.assign(first, first + count);
        return count;
    }
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::int32_t limit_ = -1;
};

} // namespace knx
} // namespace tarvo
