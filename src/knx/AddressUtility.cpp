/*
 * Packs address parts into 16-bit values and splits them again by masking and shifting; an
 * oversized part silently loses its high bits instead of raising an error.
 */
#include "knx/AddressUtility.h"

namespace tarvo {
namespace knx {

unsigned int AddressUtility::getIndividualAddress(unsigned int area, unsigned int line, unsigned int device)
{
    // Parts 1, 1, 5 give 0x1000 | 0x0100 | 0x05 = 0x1105; an area of 16 becomes 0.
    return ((area & 0xFu) << 12) | ((line & 0xFu) << 8) | (device & 0xFFu);
}

unsigned int AddressUtility::getArea(unsigned int address) { return (address >> 12) & 0xFu; }
unsigned int AddressUtility::getLine(unsigned int address) { return (address >> 8) & 0xFu; }
unsigned int AddressUtility::getDevice(unsigned int address) { return address & 0xFFu; }

unsigned int AddressUtility::getGroupAddress(unsigned int main, unsigned int middle, unsigned int sub)
{
    // Parts 1, 2, 3 give 0x0800 | 0x0200 | 0x03 = 0x0A03.
    return ((main & 0x1Fu) << 11) | ((middle & 0x7u) << 8) | (sub & 0xFFu);
}

unsigned int AddressUtility::getMainGroup(unsigned int address) { return (address >> 11) & 0x1Fu; }
unsigned int AddressUtility::getMiddleGroup(unsigned int address) { return (address >> 8) & 0x7u; }
unsigned int AddressUtility::getSubGroup(unsigned int address) { return address & 0xFFu; }

} // namespace knx
} // namespace tarvo
