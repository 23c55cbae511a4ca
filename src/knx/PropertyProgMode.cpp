/*
 * Reads or replaces bit 0 of an octet: 0xA4 switched on becomes 0xA5, 0xA5 switched off 0xA4.
 */
#include "knx/PropertyProgMode.h"

namespace tarvo {
namespace knx {

bool PropertyProgMode::isProgrammingModeOn(unsigned char value)
{
    return (value & 0x01u) != 0;
}

unsigned char PropertyProgMode::build(unsigned char value, bool on)
{
    return static_cast<unsigned char>((value & 0xFEu) | (on ? 0x01u : 0x00u));
}

} // namespace knx
} // namespace tarvo
