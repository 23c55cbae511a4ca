#pragma once

#include <vector>

namespace tarvo {
namespace knx {

/// The localisation command of an E-mode device: bit 17 physical action disabled, bit 16
/// started, bits 15-0 the channel number; 3 octets on the wire.
class PropertyLocalisationCommand
{
public:
    PropertyLocalisationCommand() = delete;

    static unsigned int build(bool physicalActionDisabled, bool started, unsigned short channel);
    static std::vector<unsigned char> buildVector(bool physicalActionDisabled, bool started, unsigned short channel);
    static bool isPhysicalActionDisabled(unsigned int value);
    static bool isStarted(unsigned int value);
    static unsigned short getChannelNumber(unsigned int value);
};

} // namespace knx
} // namespace tarvo
