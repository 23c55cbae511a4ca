/*
 * Sizes a vector to what the formatter will produce, then writes into it through a Buffer.
 */
#include "knx/AbstractFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

AbstractFormatter::~AbstractFormatter() = default;

void AbstractFormatter::setDefaults() {}

std::uint64_t AbstractFormatter::write(std::vector<std::uint8_t>& bytes)
{
    const std::uint64_t total = size();
    bytes.resize(total);
    // Made after the resize, which may move the vector's storage.
    Buffer view;
    view.setBuffer(bytes);
    return write(view);
}

} // namespace knx
} // namespace tarvo
