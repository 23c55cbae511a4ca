#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/UIntFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// A leading byte and a 32-bit key, big-endian: the authorize request (reserved byte) and the
/// key write (access level). A key read from fewer than four bytes throws "Buffer Overrun".
class KeyFormatter : public Formatter
{
public:
    KeyFormatter();
    ~KeyFormatter() override;

    void setKey(std::uint32_t key) { key_.set(key); }
    std::uint32_t getKey() const { return key_.get(); }

protected:
    ByteFormatter& leadingByte() { return lead_; }
    const ByteFormatter& leadingByte() const { return lead_; }

private:
    ByteFormatter lead_;
    UIntFormatter key_;
};

} // namespace knx
} // namespace tarvo
