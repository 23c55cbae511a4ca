/*
 * Decodes fields at the fixed offsets 0, 2 and 4 of a program version. The getters call validate
 * before touching the data, because neither the pointer reads nor operator[] check bounds
 * themselves.
 */
#include "knx/PropertyProgramVersion.h"

#include "knx/ByteStream.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {

void PropertyProgramVersion::validate(const std::vector<unsigned char>& value)
{
    if (value.size() != 5)
        throw Poco::Exception("Invalid data size. Expected 5 bytes.", 0);
}

unsigned short PropertyProgramVersion::getManufacturerId(const std::vector<unsigned char>& value)
{
    validate(value);
    return static_cast<unsigned short>(readBigEndian(value.data(), 2));
}

unsigned short PropertyProgramVersion::getApplicationId(const std::vector<unsigned char>& value)
{
    validate(value);
    // Takes octets 2 and 3: 00 01 12 34 05 gives 0x1234.
    return static_cast<unsigned short>(readBigEndian(value.data() + 2, 2));
}

unsigned char PropertyProgramVersion::getApplicationVersion(const std::vector<unsigned char>& value)
{
    validate(value);
    return value[4];
}

} // namespace knx
} // namespace tarvo
