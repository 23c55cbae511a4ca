/*
 * Turns a dynamic value into a 16-bit address. The two public functions differ only in the parser
 * they pass on for structured text. Integers are converted directly; text is sorted by its form
 * into hexadecimal, decimal or structured, and then range-checked. Poco exceptions from these
 * steps leave as one ServicesException.
 */
#include "services/AddressExtraction.h"

#include "knx/AddressParser.h"
#include "services/ServicesException.h"

#include <Poco/NumberParser.h>
#include <Poco/Types.h>

#include <limits>
#include <string>

namespace tarvo::services {

namespace {

using AddressTextParser = unsigned int (*)(const std::string& text);

/// A number read from text must fit the 16 bits of an address, as an integer value must.
unsigned short checkedAddress(Poco::UInt64 number)
{
    if (number > std::numeric_limits<Poco::UInt16>::max())
        throw Poco::RangeException("Value too large.");
    return static_cast<unsigned short>(number);
}

unsigned short checkedAddress(Poco::Int64 number)
{
    // Tested before the cast to unsigned, which would turn -1 into a huge number and report it as
    // too large.
    if (number < 0)
        throw Poco::RangeException("Value too small.");
    return checkedAddress(static_cast<Poco::UInt64>(number));
}

unsigned short addressOfText(const std::string& text, AddressTextParser parseAddressText)
{
    // The prefix is cut before parsing: "0x1101" is parsed as "1101" and gives 4353.
    if (text.rfind("0x", 0) == 0)
        return checkedAddress(Poco::NumberParser::parseHex64(text.substr(2)));
    // Text without a slash or dot is decimal: "1,234" gives 1234.
    if (text.find_first_of("/.") == std::string::npos)
        return checkedAddress(Poco::NumberParser::parse64(text, ','));
    return checkedAddress(static_cast<Poco::UInt64>(parseAddressText(text)));
}

unsigned short extractAddress(const Poco::Dynamic::Var& value, AddressTextParser parseAddressText)
{
    try
    {
        if (value.isInteger())
        {
            if (value.type() == typeid(Poco::UInt16))
                return value.extract<Poco::UInt16>();
            // The conversion checks the range, so 65536 or -1 throws instead of wrapping.
            return value.convert<Poco::UInt16>();
        }
        return addressOfText(value.convert<std::string>(), parseAddressText);
    }
    catch (const Poco::Exception& e)
    {
        throw ServicesException("Could not extract address: " + e.displayText());
    }
}

} // namespace

unsigned short extractIndividualAddress(const Poco::Dynamic::Var& value)
{
    return extractAddress(value, &knx::AddressParser::parseIndividual);
}

unsigned short extractGroupAddress(const Poco::Dynamic::Var& value)
{
    return extractAddress(value, &knx::AddressParser::parseGroup);
}

} // namespace tarvo::services
