#pragma once

#include "knx/AbstractFormatter.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// All the remaining bytes as a list of big-endian 16-bit words.
class WordListFormatter : public AbstractFormatter
{
public:
    WordListFormatter() = default;
    ~WordListFormatter() override;

    std::uint64_t size() const override;
    bool isValid() const override;

    void set(const std::vector<std::uint16_t>& words) { words_ = words; }
    const std::vector<std::uint16_t>& get() const { return words_; }

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;

private:
    std::vector<std::uint16_t> words_;
};

} // namespace knx
} // namespace tarvo
