#pragma once

#include "knx/AbstractFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Base of the fixed-size leaf formatters that hold one value of type T taking N bytes.
template <typename T, std::uint64_t N = sizeof(T)>
class ValueFormatter : public AbstractFormatter
{
public:
    using ValueType = T;

    explicit ValueFormatter(T value = T()) : value_(value) {}

    void set(T value) { value_ = value; }
    T get() const { return value_; }

    std::uint64_t size() const override { return N; }
    bool isValid() const override { return true; }

protected:
    T value_;
};

} // namespace knx
} // namespace tarvo
