/*
 * Treats an ordered list of child formatters as one: size, validity, reading and writing all walk
 * the children in sequence. Each child starts where the bytes consumed or produced by those before
 * it end. The children are held as raw pointers and not deleted here, so they must outlive their
 * registration.
 */
#include "knx/Formatter.h"

#include "knx/Buffer.h"

#include <algorithm>

namespace tarvo {
namespace knx {

Formatter::~Formatter() = default;

std::uint64_t Formatter::size() const
{
    std::uint64_t total = 0;
    for (const AbstractFormatter* child : children_)
        total += child->size();
    return total;
}

bool Formatter::isValid() const
{
    // With no children this is true.
    return std::all_of(children_.begin(), children_.end(),
                       [](const AbstractFormatter* child) { return child->isValid(); });
}

void Formatter::insertFormatter(AbstractFormatter* formatter, int index)
{
    const auto count = static_cast<int>(children_.size());
    // An index out of range is clamped: with three children, -1 inserts at the front and 9
    // appends. Only an insertion ahead of an existing child marks the list as rearranged.
    const int at = std::clamp(index, 0, count);
    children_.insert(static_cast<std::size_t>(at), formatter);
    rearranged_ = rearranged_ || at < count;
    updateLayout();
}

void Formatter::removeFormatter(AbstractFormatter* formatter)
{
    children_.remove(formatter);
    rearranged_ = true;
    updateLayout();
}

const std::vector<AbstractFormatter*>& Formatter::getFormatters() const
{
    // The vector is built on the first request only; from then on updateLayout keeps it current.
    if (!layoutBuilt_)
    {
        layout_.assign(children_.begin(), children_.end());
        layoutBuilt_ = true;
    }
    return layout_;
}

void Formatter::updateLayout()
{
    // Once handed out, the vector follows every change, as a caller may hold on to it.
    if (layoutBuilt_)
        layout_.assign(children_.begin(), children_.end());
}

std::uint64_t Formatter::readFromBuffer(const Buffer& buffer)
{
    return readChildrenFrom(buffer, 0, 0);
}

std::uint64_t Formatter::readChildrenFrom(const Buffer& buffer, std::size_t first, std::uint64_t offset)
{
    // The result includes the starting offset, so it is a position in the buffer and not just the
    // bytes read here.
    std::uint64_t total = offset;
    if (first >= children_.size())
        return total;
    for (auto child = children_.begin() + first; child != children_.end(); ++child)
        total += (*child)->read(remainder(buffer, total));
    return total;
}

std::uint64_t Formatter::writeToBuffer(Buffer& buffer)
{
    std::uint64_t total = 0;
    for (AbstractFormatter* child : children_)
    {
        auto view = remainder<BufferDecorator<Buffer>>(buffer, total);
        total += child->write(view);
    }
    return total;
}

std::uint64_t Formatter::readImpl(const Buffer& buffer)
{
    return readFromBuffer(buffer);
}

std::uint64_t Formatter::writeImpl(Buffer& buffer)
{
    return writeToBuffer(buffer);
}

} // namespace knx
} // namespace tarvo
