#pragma once

namespace tarvo {
namespace knx {

/// Bit splits of 16-bit KNX addresses. Individual: area 15-12, line 11-8, device 7-0.
/// Group: main 15-11, middle 10-8, sub 7-0. Builders cut each part to its field width.
class AddressUtility
{
public:
    AddressUtility() = delete;

    static unsigned int getIndividualAddress(unsigned int area, unsigned int line, unsigned int device);
    static unsigned int getArea(unsigned int address);
    static unsigned int getLine(unsigned int address);
    static unsigned int getDevice(unsigned int address);

    static unsigned int getGroupAddress(unsigned int main, unsigned int middle, unsigned int sub);
    static unsigned int getMainGroup(unsigned int address);
    static unsigned int getMiddleGroup(unsigned int address);
    static unsigned int getSubGroup(unsigned int address);
};

} // namespace knx
} // namespace tarvo
