/*
 * Merges one frame part into a property collection by way of a scratch collection, reporting
 * failure as a result value.
 */
#include "frame/NestedPart.h"

#include "frame/Buffer.h"
#include "utility/PropertyCollection.h"

namespace tarvo::frame {

bool joinNestedPart(utility::PropertyCollection& target, const std::string& prefix, const Buffer& part) noexcept
{
    try
    {
        utility::PropertyCollection rendered;
        part.toPropertyCollection(rendered);
        target.join(std::string(), prefix, rendered, false);
        return true;
    }
    catch (...)
    {
        // An exception leaving this noexcept function would end in std::terminate.
        return false;
    }
}

} // namespace tarvo::frame
