/*
 * Reads address texts by handing each to an AddressTranslator in the matching mode, whose
 * exceptions pass through to the caller.
 */
#include "knx/AddressParser.h"

#include "knx/AddressTranslator.h"

namespace tarvo {
namespace knx {

unsigned int AddressParser::parseIndividual(const std::string& text)
{
    return AddressTranslator(false).getInt(text);
}

unsigned int AddressParser::parseGroup(const std::string& text)
{
    return AddressTranslator(true).getInt(text);
}

unsigned int AddressParser::parseHex(const std::string& text)
{
    return AddressTranslator(true).getInt(text);
}

} // namespace knx
} // namespace tarvo
