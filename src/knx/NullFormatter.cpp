/*
 * Reading and writing leave the buffer untouched and report zero bytes, and the field is always
 * valid.
 */
#include "knx/NullFormatter.h"

namespace tarvo {
namespace knx {

std::uint64_t NullFormatter::size() const { return 0; }
bool NullFormatter::isValid() const { return true; }
std::uint64_t NullFormatter::readImpl(const Buffer&) { return size(); }
std::uint64_t NullFormatter::writeImpl(Buffer&) { return size(); }

} // namespace knx
} // namespace tarvo
