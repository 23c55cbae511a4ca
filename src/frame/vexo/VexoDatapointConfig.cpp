/*
 * Spells a configuration octet as six flag marks followed by a priority name.
 */
#include "frame/vexo/VexoDatapointConfig.h"

#include "frame/vexo/BitTexts.h"
#include "knx/Priority.h"

namespace tarvo::frame::vexo {

namespace {

// Row order sets the letter order; the trailing spaces separate the parts.
constexpr BitText Flags[] = {
    {0x80, "", "U ", "- "}, {0x40, "", "T ", "- "}, {0x20, "", "I ", "- "},
    {0x10, "", "W ", "- "}, {0x08, "", "R ", "- "}, {0x04, "", "C ", "- "},
};

} // namespace

std::string VexoDatapointConfig::getDescription(unsigned char flags)
{
    std::string text;
    appendBitTexts(text, flags, Flags);
    return text + knx::Priority::toString(flags & 0x03);
}

} // namespace tarvo::frame::vexo
