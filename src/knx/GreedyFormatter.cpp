/*
 * Holds a variable-length tail as its own copy of the bytes, filled by a read or by setBuffer()
 * and put back by writeImpl().
 */
#include "knx/GreedyFormatter.h"

#include "knx/Buffer.h"

#include <algorithm>

namespace tarvo {
namespace knx {

GreedyFormatter::~GreedyFormatter() = default;

std::uint64_t GreedyFormatter::size() const
{
    return bytes_.size();
}

bool GreedyFormatter::isValid() const
{
    return true;
}

void GreedyFormatter::setBuffer(const std::vector<std::uint8_t>& bytes)
{
    std::size_t count = bytes.size();
    // With a limit of 4, six bytes are cut to the first four; a limit of 0 keeps none.
    if (isLimited())
        count = std::min(count, static_cast<std::size_t>(limit_));
    bytes_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

std::uint64_t GreedyFormatter::writeImpl(Buffer& buffer)
{
    if (bytes_.empty())
        return 0;
    buffer.writeBuffer(0, bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
    return bytes_.size();
}

} // namespace knx
} // namespace tarvo
