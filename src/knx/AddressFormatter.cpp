/*
 * Turns address numbers into text, pairing each decimal format with the translator mode it
 * requires.
 */
#include "knx/AddressFormatter.h"

#include "knx/AddressTranslator.h"
#include "knx/AddressUtility.h"

#include <fmt/format.h>

namespace tarvo {
namespace knx {

std::string AddressFormatter::formatIndividual(unsigned int address)
{
    return AddressTranslator(false).getStr(address, AddressTranslator::ThreeLevelFormat, false);
}

std::string AddressFormatter::formatIndividualUnpadded(unsigned int address)
{
    // Built directly, because both individual forms of the translator widen the fields with blanks
    // or zeros.
    return fmt::format("{}.{}.{}", AddressUtility::getArea(address), AddressUtility::getLine(address),
                       AddressUtility::getDevice(address));
}

std::string AddressFormatter::formatGroup(unsigned int address)
{
    return AddressTranslator(true).getStr(address, AddressTranslator::ThreeLevelFormat, false);
}

std::string AddressFormatter::formatHex(unsigned int address)
{
    // The mode passed here has no effect, since HexFormat skips the mode check.
    return AddressTranslator(true).getStr(address, AddressTranslator::HexFormat, false);
}

} // namespace knx
} // namespace tarvo
