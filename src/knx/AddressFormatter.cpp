#include "knx/AddressFormatter.h"

#include "knx/AddressTranslator.h"

namespace tarvo {
namespace knx {

std::string AddressFormatter::formatIndividual(unsigned int address)
{
    return AddressTranslator(false).getStr(address, AddressTranslator::ThreeLevelFormat, false);
}

std::string AddressFormatter::formatGroup(unsigned int address)
{
    return AddressTranslator(true).getStr(address, AddressTranslator::ThreeLevelFormat, false);
}

std::string AddressFormatter::formatHex(unsigned int address)
{
    return AddressTranslator(true).getStr(address, AddressTranslator::HexFormat, false);
}

} // namespace knx
} // namespace tarvo
