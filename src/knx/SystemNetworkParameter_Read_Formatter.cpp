/*
 * Chains two words and a greedy tail in wire order, which the order of registration sets.
 */
#include "knx/SystemNetworkParameter_Read_Formatter.h"

namespace tarvo {
namespace knx {

SystemNetworkParameter_Read_Formatter::SystemNetworkParameter_Read_Formatter()
{
    addFormatter(&objectType_);
    addFormatter(&propertyId_);
    addFormatter(&testInfo_);
}

SystemNetworkParameter_Read_Formatter::~SystemNetworkParameter_Read_Formatter() = default;

void SystemNetworkParameter_Read_Formatter::setPropertyId(std::uint16_t id)
{
    // Id 0x123 over a stored word 0x0005 gives 0x1235; id bits above the twelfth are cut off.
    propertyId_.set(static_cast<std::uint16_t>(id << 4 | (propertyId_.get() & 0x000F)));
}

} // namespace knx
} // namespace tarvo
