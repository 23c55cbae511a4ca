/*
 * Declares a composite of an 8-bit, a 16-bit and an 8-bit field. The accessors work directly on
 * the member formatters, whose addresses the constructor hands to the base class, so both sides
 * share the same stored values.
 */
#pragma once

#include "knx/ByteFormatter.h"
#include "knx/Formatter.h"
#include "knx/WordFormatter.h"

#include <cstdint>

namespace tarvo {
namespace knx {

/// Read object link: code, group object index, iterator.
class ReadObjectLink_Function : public Formatter
{
public:
    ReadObjectLink_Function();
    ~ReadObjectLink_Function() override;

    void setCode(std::uint8_t code) { code_.set(code); }
    std::uint8_t getCode() const { return code_.get(); }
    void setGroupObjectIndex(std::uint16_t index) { groupObjectIndex_.set(index); }
    std::uint16_t getGroupObjectIndex() const { return groupObjectIndex_.get(); }
    void setIterator(std::uint8_t iterator) { iterator_.set(iterator); }
    std::uint8_t getIterator() const { return iterator_.get(); }

private:
    // Reordering these declarations leaves the registration order as the constructor sets it.
    ByteFormatter code_;
    WordFormatter groupObjectIndex_;
    ByteFormatter iterator_;
};

} // namespace knx
} // namespace tarvo
