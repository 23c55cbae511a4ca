#include "knx/AbstractFormatter.h"

#include "knx/Buffer.h"

namespace tarvo {
namespace knx {

AbstractFormatter::~AbstractFormatter() = default;

void AbstractFormatter::setDefaults() {}

std::uint64_t AbstractFormatter::read(const std::vector<std::uint8_t>& bytes)
{
    // The view is only read through, so viewing the const vector is safe.
    Buffer view;
    if (!bytes.empty())
        view.setBuffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return read(view);
}

std::uint64_t AbstractFormatter::write(std::vector<std::uint8_t>& bytes)
{
    const std::uint64_t total = size();
    bytes.resize(total);
    Buffer view;
    view.setBuffer(bytes);
    return write(view);
}

} // namespace knx
} // namespace tarvo
