// The text readers: KNX address texts (individual, group, hexadecimal), unsigned numbers, packed
// hexadecimal octets, text splitting and the Latin-1 / UTF-8 conversions, each over the input.
//
// Documented failures: Poco::Exception from the address readers; std::invalid_argument and
// std::out_of_range from the number readers. hex2bytes, split and the conversions fail never.

#include "FuzzInput.h"

#include "knx/AddressParser.h"
#include "knx/AddressTranslator.h"
#include "utility/TextUtilities.h"

#include <Poco/Exception.h>

#include <stdexcept>

namespace {

volatile std::uint64_t sink;

using AddressReader = unsigned int (*)(const std::string&);

const AddressReader AddressReaders[] = {
    &tarvo::knx::AddressParser::parseIndividual,
    &tarvo::knx::AddressParser::parseGroup,
    &tarvo::knx::AddressParser::parseHex,
};

using NumberReader = unsigned long long (*)(const std::string&);

unsigned long long readUInt(const std::string& text)
{
    return tarvo::utility::parseUInt(text);
}

const NumberReader NumberReaders[] = {&readUInt, &tarvo::utility::parseUInt64};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text = tarvo::fuzz::text(data, size);
    for (AddressReader read : AddressReaders)
    {
        tarvo::fuzz::tolerating<Poco::Exception>([&] { sink = sink + read(text); });
    }
    for (bool group : {false, true})
    {
        unsigned int address = 0;
        const tarvo::knx::AddressTranslator translator(group);
        if (translator.tryGetInt(text, address))
        {
            // An address read back is formatted in every display format again.
            for (int format : {tarvo::knx::AddressTranslator::HexFormat, tarvo::knx::AddressTranslator::TwoLevelFormat,
                               tarvo::knx::AddressTranslator::ThreeLevelFormat})
            {
                std::string shown;
                sink = sink + translator.tryGetStr(address, format, shown) + shown.size();
            }
        }
    }
    for (NumberReader read : NumberReaders)
    {
        tarvo::fuzz::tolerating<std::invalid_argument, std::out_of_range>([&] { sink = sink + read(text); });
    }
    sink = sink + tarvo::utility::hex2bytes(text).size() + tarvo::utility::split(text, ",;: ").size() +
           tarvo::utility::latin1ToUtf8(text).size() + tarvo::utility::utf8ToLatin1(text).size();
    return 0;
}
