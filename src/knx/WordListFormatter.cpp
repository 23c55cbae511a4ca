/*
 * Turns a whole buffer into 16-bit words and back. No count is stored with them, so the buffer's
 * size alone decides how many words a read yields.
 */
#include "knx/WordListFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

WordListFormatter::~WordListFormatter() = default;

std::uint64_t WordListFormatter::size() const
{
    return 2 * words_.size();
}

bool WordListFormatter::isValid() const
{
    return true;
}

std::uint64_t WordListFormatter::readImpl(const Buffer& buffer)
{
    // The old words go first, so a read that fails midway leaves only the words taken before the
    // failure.
    words_.clear();
    const std::uint64_t total = buffer.getBufferSize();
    words_.reserve(total / 2);
    // An odd last byte fails in readWord after the complete words were taken.
    for (std::uint64_t offset = 0; offset < total; offset += 2)
        words_.push_back(buffer.readWord(static_cast<std::uint32_t>(offset)));
    return total;
}

std::uint64_t WordListFormatter::writeImpl(Buffer& buffer)
{
    std::uint32_t offset = 0;
    for (std::uint16_t word : words_)
    {
        buffer.writeWord(offset, word);
        offset += 2;
    }
    return size();
}

} // namespace knx
} // namespace tarvo
