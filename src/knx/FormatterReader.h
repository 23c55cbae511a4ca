#pragma once

#include "knx/Buffer.h"

#include <cstdint>
#include <vector>

namespace tarvo {
namespace knx {

/// Builds a telegram T (with T's constructor defaults) and reads it from bytes in one step.
/// A read failure ("Invalid Buffer", "Buffer Overrun") leaves the constructor by exception;
/// a successful read says nothing about validity, so the caller asks isValid().
template <class T>
class FormatterReader : public T
{
public:
    explicit FormatterReader(const std::vector<std::uint8_t>& bytes) { this->read(bytes); }
    /// Reads straight from a view, e.g. a packet's bytes, without copying them first.
    explicit FormatterReader(const Buffer& view) { this->read(view); }

    ~FormatterReader() override = default;
};

} // namespace knx
} // namespace tarvo
