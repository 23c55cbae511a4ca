#pragma once

#include "knx/AbstractFormatter.h"

namespace tarvo {
namespace knx {

/// A field that takes no bytes; a placeholder where a layout has an optional part.
class NullFormatter : public AbstractFormatter
{
public:
    NullFormatter() = default;
    explicit NullFormatter(std::uint8_t) {}

    void set(std::uint8_t) {}
    std::uint8_t get() const { return 0; }

    std::uint64_t size() const override;
    bool isValid() const override;

protected:
    std::uint64_t readImpl(const Buffer& buffer) override;
    std::uint64_t writeImpl(Buffer& buffer) override;
};

} // namespace knx
} // namespace tarvo
