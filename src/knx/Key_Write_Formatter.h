#pragma once

#include "knx/KeyFormatter.h"

namespace tarvo {
namespace knx {

/// Key write: the access level and the key for it.
class Key_Write_Formatter : public KeyFormatter
{
public:
    void setLevel(std::uint8_t level) { leadingByte().set(level); }
    std::uint8_t getLevel() const { return leadingByte().get(); }
};

} // namespace knx
} // namespace tarvo
