#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace tarvo {
namespace knx {

class AbstractFormatter;

/// The ordered children of a composite formatter. The first InlineCapacity children live in the
/// list itself, so that building a telegram's formatter tree allocates nothing; a longer list
/// moves to the heap once and stays there.
class FormatterList
{
public:
    static constexpr std::size_t InlineCapacity = 12;

    FormatterList() = default;
    FormatterList(const FormatterList&) = delete;
    FormatterList& operator=(const FormatterList&) = delete;

    AbstractFormatter* const* begin() const { return heap_.empty() ? inline_.data() : heap_.data(); }
    AbstractFormatter* const* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    AbstractFormatter* back() const { return begin()[size_ - 1]; }

    void push_back(AbstractFormatter* formatter)
    {
        if (heap_.empty() && size_ < InlineCapacity)
            inline_[size_++] = formatter;
        else
            insert(size_, formatter);
    }

    /// Inserts before position at (at most size()).
    void insert(std::size_t at, AbstractFormatter* formatter)
    {
        if (heap_.empty() && size_ < InlineCapacity)
        {
            std::copy_backward(inline_.begin() + at, inline_.begin() + size_, inline_.begin() + size_ + 1);
            inline_[at] = formatter;
        }
        else
        {
            if (heap_.empty())
                heap_.assign(inline_.begin(), inline_.begin() + size_);
            heap_.insert(heap_.begin() + static_cast<std::ptrdiff_t>(at), formatter);
        }
        ++size_;
    }

    /// Removes every occurrence of formatter.
    void remove(AbstractFormatter* formatter)
    {
        if (heap_.empty())
        {
            size_ = static_cast<std::size_t>(std::remove(inline_.begin(), inline_.begin() + size_, formatter) -
                                             inline_.begin());
        }
        else
        {
            heap_.erase(std::remove(heap_.begin(), heap_.end(), formatter), heap_.end());
            size_ = heap_.size();
            // An empty heap list would read as the inline one again.
            if (size_ == 0)
                heap_ = std::vector<AbstractFormatter*>();
        }
    }

private:
    std::array<AbstractFormatter*, InlineCapacity> inline_;
    std::vector<AbstractFormatter*> heap_;
    std::size_t size_ = 0;
};

} // namespace knx
} // namespace tarvo
