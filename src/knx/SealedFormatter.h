#pragma once

#include "knx/AbstractFormatter.h"

#include <utility>

namespace tarvo {
namespace knx {

/// A formatter of exactly class F that no subclass can change: the member fields of the
/// telegram classes. Reading and writing it runs F's hooks and implementation as read() and
/// write() always do, but bound at compile time, so a composite reaches each such child with
/// one call instead of three virtual ones.
template <class F>
class SealedFormatter final : public F
{
public:
    template <class... Args>
    explicit SealedFormatter(Args&&... args)
        : F(std::forward<Args>(args)...)
    {
        this->setSealedDispatch(&Dispatch);
    }

    ~SealedFormatter() override = default;

    /// read() for a composite that knows this child's class: the same hooks and implementation,
    /// without the dispatch through the table, so that the compiler can inline them.
    std::uint64_t readSealed(const Buffer& buffer) { return readSealed(*this, buffer); }

private:
    static std::uint64_t readSealed(AbstractFormatter& formatter, const Buffer& buffer)
    {
        auto& self = static_cast<SealedFormatter&>(formatter);
        self.prepareRead();
        const std::uint64_t count = self.readImpl(buffer);
        self.postRead();
        return count;
    }

    static std::uint64_t writeSealed(AbstractFormatter& formatter, Buffer& buffer)
    {
        auto& self = static_cast<SealedFormatter&>(formatter);
        self.prepareWrite();
        const std::uint64_t count = self.writeImpl(buffer);
        self.postWrite();
        return count;
    }

    static constexpr typename AbstractFormatter::SealedDispatch Dispatch{&readSealed, &writeSealed};
};

} // namespace knx
} // namespace tarvo
