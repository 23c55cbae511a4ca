#pragma once

namespace tarvo {
namespace knx {

/// The programming-mode octet of the device object: bit 0 is the mode, bits 1-7 are kept.
class PropertyProgMode
{
public:
    PropertyProgMode() = delete;

    static bool isProgrammingModeOn(unsigned char value);
    static unsigned char build(unsigned char value, bool on);
};

} // namespace knx
} // namespace tarvo
