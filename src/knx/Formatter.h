#pragma once

#include "knx/AbstractFormatter.h"
#include "knx/Buffer.h"
#include "knx/FormatterList.h"

#include <vector>

namespace tarvo {
namespace knx {

/// The composite formatter: reads and writes an ordered list of children one after the
/// other, each on the bytes the previous ones left. The children are not owned; as a rule
/// they are members of the subclass, appended in its constructor in wire order.
class Formatter : public AbstractFormatter
{
public:
    Formatter() = default;
    ~Formatter() override;

    std::uint64_t size() const override;
    /// True when every child is valid; stops at the first invalid child.
    bool isValid() const override;

    void addFormatter(AbstractFormatter* formatter)
    {
        children_.push_back(formatter);
        if (layoutBuilt_)
            updateLayout();
    }
    /// Inserts before position index (0 is first; the number of children appends).
    void insertFormatter(AbstractFormatter* formatter, int index);
    /// Removes every occurrence of formatter.
    void removeFormatter(AbstractFormatter* formatter);
    /// The children as a vector. It is built when first asked for and then follows every
    /// change; a formatter that is only read and written never builds it.
    const std::vector<AbstractFormatter*>& getFormatters() const;

    std::uint64_t readFromBuffer(const Buffer& buffer);
    std::uint64_t writeToBuffer(Buffer& buffer);

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;

    const FormatterList& children() const { return children_; }

    /// True while children were only ever appended: nothing was inserted before others or
    /// removed. A class whose constructor appended its own members before any other child knows
    /// then that the children begin with those members, in that order.
    bool isAppendOnly() const { return !rearranged_; }

    /// Reads the children from position first on, the first of them `offset` bytes into buffer,
    /// as readFromBuffer() does; returns offset plus the bytes they consumed.
    std::uint64_t readChildrenFrom(const Buffer& buffer, std::size_t first, std::uint64_t offset);

    /// Reads the given members one after the other, the first `offset` bytes into buffer, exactly
    /// as readFromBuffer() reads children, but bound to their sealed classes rather than through
    /// each child's dispatch; returns offset plus the bytes they consumed. For a class that
    /// reads the members its own constructor appended first (see isAppendOnly()).
    template <class... Sealed>
    static std::uint64_t readMembers(const Buffer& buffer, std::uint64_t offset, Sealed&... members)
    {
        ((offset += members.readSealed(remainder(buffer, offset))), ...);
        return offset;
    }

    /// readImpl() of a class whose constructor appended the given members before any other
    /// child: while isAppendOnly(), those members through readMembers() and the children after
    /// them through readChildrenFrom(); otherwise the walk of the whole list.
    template <class... Sealed>
    std::uint64_t readOwnMembersFirst(const Buffer& buffer, Sealed&... members)
    {
        if (!isAppendOnly())
            return Formatter::readImpl(buffer);
        return readChildrenFrom(buffer, sizeof...(Sealed), readMembers(buffer, 0, members...));
    }

    /// The view of the bytes left after `offset` bytes of buffer; empty when none are left.
    template <typename View = Buffer>
    static View remainder(const Buffer& buffer, std::uint64_t offset)
    {
        View view;
        const std::uint64_t total = buffer.getBufferSize();
        if (buffer.getBuffer() != nullptr && offset < total)
            view.setBuffer(const_cast<std::uint8_t*>(buffer.getBuffer()) + offset, total - offset);
        return view;
    }

private:
    void updateLayout();

    FormatterList children_;
    bool rearranged_ = false;
    mutable std::vector<AbstractFormatter*> layout_;
    mutable bool layoutBuilt_ = false;
};

} // namespace knx
} // namespace tarvo
