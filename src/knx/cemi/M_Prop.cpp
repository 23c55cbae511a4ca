/*
 * Reads the payload in the light of the header's element count: equal-sized elements above zero,
 * an error code at zero.
 */
#include "knx/cemi/M_Prop.h"

#include "knx/MPropError.h"

#include <Poco/Exception.h>

namespace tarvo {
namespace knx {
namespace cemi {

M_Prop::M_Prop()
{
    addFormatter(&header_);
}

M_Prop::~M_Prop() = default;

std::size_t M_Prop::getElementLength() const
{
    const std::uint8_t count = getNumberOfElements();
    // Division drops a remainder: 10 bytes in 4 elements give 2.
    return count == 0 ? 0 : getData().size() / count;
}

std::uint8_t M_Prop::getErrorCode() const
{
    if (!isNegativeResponse())
        throw Poco::Exception("Frame is not a negative response");
    if (getData().empty())
        throw Poco::Exception("Invalid Data Buffer");
    return getData().front();
}

std::string M_Prop::getErrorString() const
{
    // Throws as getErrorCode() does when there is no error to describe.
    return MPropError::getDescription(getErrorCode());
}

} // namespace cemi
} // namespace knx
} // namespace tarvo
