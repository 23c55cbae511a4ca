/*
 * Fetches byte lists from a service's inputs and checks type and length before handing them out.
 * Both bounds are inclusive, and requireSixBytes passes the same value twice to demand an exact
 * length. The exceptions thrown here name only the key, not the bytes.
 */
#include "services/ByteStringInput.h"

#include "services/Service.h"
#include "services/ServicesException.h"

#include <Poco/Dynamic/Var.h>

namespace tarvo::services {

std::vector<std::uint8_t> requireByteString(const Service& service, const std::string& key, std::size_t minimum,
                                            std::size_t maximum)
{
    // The empty default lets a missing key fail the type test below.
    const Poco::Dynamic::Var value = service.getProperty(key, Poco::Dynamic::Var());
    if (value.type() != typeid(std::vector<std::uint8_t>))
        throw InvalidInputParameterException(key);
    const auto& bytes = value.extract<std::vector<std::uint8_t>>();
    if (bytes.size() < minimum || bytes.size() > maximum)
        throw InvalidInputParameterException(key);
    return bytes;
}

knx::SixByteArray requireSixBytes(const Service& service, const std::string& key)
{
    return knx::SixByteArray(requireByteString(service, key, knx::SixByteArray::Size, knx::SixByteArray::Size));
}

} // namespace tarvo::services
