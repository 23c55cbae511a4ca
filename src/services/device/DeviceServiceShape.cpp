/*
 * Turns failed checks on inputs and answers into the exceptions that device services share, so
 * that each failure carries a uniform text. Input checks name the key and its limits, while answer
 * checks name the field or property. The checks keep no state and return normally when the value
 * passes.
 */
#include "services/device/DeviceServiceShape.h"

#include "knx/cemi/Frame.h"
#include "services/ServicesException.h"
#include "utility/HexDump.h"
#include "utility/LoggerFormatter.h"

#include <fmt/format.h>

#include <vector>

namespace tarvo::services {

void DeviceServiceShape::requireInput(bool valid, const std::string& key)
{
    if (!valid)
        throw InvalidInputParameterException(key);
}

void DeviceServiceShape::requireCount(const std::string& key, unsigned int count, unsigned int limit)
{
    // A limit of 0, as countLimit gives when the APDU has no room, refuses every count. For
    // example countLimit(15, 5) is 10, so a count of 10 passes and 11 fails with "(min=1 max=10)".
    if (count == 0 || count > limit)
        throw InvalidInputParameterException(fmt::format("{} (min={} max={})", key, 1, limit));
}

void DeviceServiceShape::requireSize(const std::string& key, std::size_t size, unsigned int min, unsigned int max)
{
    // Size 0 is refused even when min is 0.
    if (size == 0 || size < min || size > max)
        throw InvalidInputParameterException(fmt::format("{} (size min={} max={})", key, min, max));
}

void DeviceServiceShape::requireMatch(bool same, const std::string& field)
{
    if (!same)
        throw DeviceErrorException(field + " mismatch");
}

void DeviceServiceShape::refuseNegative(bool negative)
{
    if (negative)
        throw NegativeResponseException();
}

unsigned char DeviceServiceShape::requireOneOctet(const ServiceBytes& data, const std::string& kind)
{
    // Checked before front(), which is undefined on an empty container.
    if (data.size() != 1)
        throw DeviceErrorException(fmt::format("Expected data size is 1 ({})", kind));
    return data.front();
}

void DeviceServiceShape::requireSameData(knx::cemi::Frame& request, const ServiceBytes& got,
                                         const ServiceBytes& expected, const std::string& property)
{
    // Compares length as well as content, so a shorter or longer answer also fails. The text is
    // built only on a difference.
    if (got != expected)
        throw DeviceErrorException(dataMismatchText(request, got, expected, property));
}

std::string DeviceServiceShape::dataMismatchText(knx::cemi::Frame& request, const ServiceBytes& got,
                                                 const ServiceBytes& expected, const std::string& property)
{
    // The text reaches error callbacks and logs: key material stays out of it.
    std::vector<unsigned char> telegram;
    // The request is serialised again because the key search works on the telegram's octets, not
    // on the two data values. It must therefore still hold what was sent.
    request.write(telegram);
    if (!utility::HexDump::keyMaterial(telegram.data(), telegram.size()).empty())
        return fmt::format("Data mismatch, {} (key material not shown)", property);
    return fmt::format("Data mismatch, get: {} expected: {}", utility::LoggerFormatter::toHex(got),
                       utility::LoggerFormatter::toHex(expected));
}

} // namespace tarvo::services
