/*
 * Formats numbered names: prefix "String ", 3 digits and number 7 give "String 007".
 */
#include "knx/CodeTable.h"

#include <fmt/format.h>

namespace tarvo {
namespace knx {

std::string NumberedNames::nameOf(unsigned int code) const
{
    return fmt::format("{}{:0{}}", prefix, numberOf(code), digits);
}

} // namespace knx
} // namespace tarvo
