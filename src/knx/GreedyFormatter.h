#pragma once

#include "knx/AbstractFormatter.h"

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
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::int32_t limit_ = -1;
};

} // namespace knx
} // namespace tarvo
