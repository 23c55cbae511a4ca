#pragma once

#include "knx/Buffer.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// The codec unit of every KNX field, message and telegram. read() and write() run the
/// prepare hook, the implementation and the post hook and return the number of bytes
/// consumed or produced. Every writeImpl writes exactly size() bytes.
class AbstractFormatter
{
public:
    AbstractFormatter() = default;
    AbstractFormatter(const AbstractFormatter&) = delete;
    AbstractFormatter& operator=(const AbstractFormatter&) = delete;
    virtual ~AbstractFormatter();

    virtual std::uint64_t size() const = 0;
    virtual bool isValid() const = 0;
    virtual void setDefaults();

    std::uint64_t read(const Buffer& buffer)
    {
        if (sealed_ != nullptr)
            return sealed_->read(*this, buffer);
        prepareRead();
        const std::uint64_t count = readImpl(buffer);
        postRead();
        return count;
    }
    std::uint64_t write(Buffer& buffer)
    {
        if (sealed_ != nullptr)
            return sealed_->write(*this, buffer);
        prepareWrite();
        const std::uint64_t count = writeImpl(buffer);
        postWrite();
        return count;
    }
    /// Reads from a view over the whole vector; the vector is not changed.
    std::uint64_t read(const std::vector<std::uint8_t>& bytes)
    {
        // The view is only read through, so viewing the const vector is safe.
        Buffer view;
        if (!bytes.empty())
            view.setBuffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
        return read(view);
    }
    /// Resizes the vector to size() (taken before any hook runs) and writes into it.
    std::uint64_t write(std::vector<std::uint8_t>& bytes);

protected:
    /// The same read and write sequence as above, bound at compile time to a class that no
    /// subclass can change (see SealedFormatter): the hooks and the implementation are then
    /// called without virtual dispatch.
    struct SealedDispatch
    {
        std::uint64_t (*read)(AbstractFormatter& formatter, const Buffer& buffer);
        std::uint64_t (*write)(AbstractFormatter& formatter, Buffer& buffer);
    };

    void setSealedDispatch(const SealedDispatch* dispatch) { sealed_ = dispatch; }

    virtual void prepareRead() {}
    virtual void postRead() {}
    virtual void prepareWrite() {}
    virtual void postWrite() {}
    virtual std::uint64_t readImpl(const Buffer& buffer) = 0;
    virtual std::uint64_t writeImpl(Buffer& buffer) = 0;

private:
    const SealedDispatch* sealed_ = nullptr;
};

} // namespace knx
} // namespace tarvo
