#pragma once

#include "knx/AbstractFormatter.h"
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

private:
    void updateLayout();

    FormatterList children_;
    mutable std::vector<AbstractFormatter*> layout_;
    mutable bool layoutBuilt_ = false;
};

} // namespace knx
} // namespace tarvo
