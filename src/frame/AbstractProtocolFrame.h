#pragma once

#include "frame/Buffer.h"
#include "tarvo_export.h"

namespace tarvo::frame {

/// Base of every typed frame view: a Buffer with a validity test, a defaults hook
/// and the move of a fixed trailer behind a variable-length field.
class TARVO_EXPORT AbstractProtocolFrame : public Buffer
{
public:
    AbstractProtocolFrame() = default;
    explicit AbstractProtocolFrame(std::size_t size);
    AbstractProtocolFrame(std::size_t size, std::size_t capacity);
    explicit AbstractProtocolFrame(const std::vector<std::uint8_t>& bytes);
    AbstractProtocolFrame(std::uint8_t* data, std::size_t size, bool copy);
    AbstractProtocolFrame(std::uint8_t* data, std::size_t size, Mode mode);
    explicit AbstractProtocolFrame(const Buffer& other);
    AbstractProtocolFrame(const AbstractProtocolFrame& other) = default;
    AbstractProtocolFrame& operator=(const AbstractProtocolFrame& other) = default;
    ~AbstractProtocolFrame() override;

    virtual bool isValid() const;
    virtual void setDefaults();

    /// Resizes the field of oldLength bytes at offset to newLength bytes, moving the
    /// bytes behind it along; returns false when the lengths are equal. The capacity
    /// never grows: beyond it OutOfBoundsException is thrown and nothing changes.
    bool resizeField(std::size_t offset, std::size_t oldLength, std::size_t newLength);
};

} // namespace tarvo::frame
