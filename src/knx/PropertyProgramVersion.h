#pragma once

#include <vector>

namespace tarvo {
namespace knx {

/// The 5-octet program version: manufacturer id, application id (both big-endian) and
/// application version. Every getter checks the size first.
class PropertyProgramVersion
{
public:
    PropertyProgramVersion() = delete;

    /// Throws Poco::Exception "Invalid data size. Expected 5 bytes." unless 5 octets.
    static void validate(const std::vector<unsigned char>& value);
    static unsigned short getManufacturerId(const std::vector<unsigned char>& value);
    static unsigned short getApplicationId(const std::vector<unsigned char>& value);
    static unsigned char getApplicationVersion(const std::vector<unsigned char>& value);
};

} // namespace knx
} // namespace tarvo
