/*
 * Parses a confirmation in both forms and remembers which one fitted; size, validity and writing
 * then follow that choice. Before the first read the plain form is selected.
 */
#include "knx/emi2/Generic_PEI_Identify_Con.h"

#include "knx/Buffer.h"

#include <exception>

namespace tarvo {
namespace knx {
namespace emi2 {

Generic_PEI_Identify_Con::Generic_PEI_Identify_Con() = default;

Generic_PEI_Identify_Con::~Generic_PEI_Identify_Con() = default;

const PEI_Identify_Con& Generic_PEI_Identify_Con::selected() const
{
    if (emi2Frame_)
        return shortForm_;
    return longForm_;
}

PEI_Identify_Con& Generic_PEI_Identify_Con::selected()
{
    if (emi2Frame_)
        return shortForm_;
    return longForm_;
}

std::uint64_t Generic_PEI_Identify_Con::size() const
{
    return selected().size();
}

bool Generic_PEI_Identify_Con::isValid() const
{
    return selected().isValid();
}

void Generic_PEI_Identify_Con::setDefaults()
{
    // Sets the message code in both forms; the selection stays as it was.
    shortForm_.setDefaults();
    longForm_.setDefaults();
}

std::uint64_t Generic_PEI_Identify_Con::readImpl(const Buffer& buffer)
{
    // Stands outside the try block: input too short even for the plain form throws to the caller
    // and leaves the selection unchanged.
    const std::uint64_t count = shortForm_.read(buffer);
    try
    {
        const std::uint64_t longCount = longForm_.read(buffer);
        // Reached only when the long read did not throw, so a failed attempt cannot select the
        // long form.
        emi2Frame_ = false;
        return longCount;
    }
    catch (const std::exception&)
    {
        // Too short for the supported-types word: the plain form.
        emi2Frame_ = true;
        return count;
    }
}

std::uint64_t Generic_PEI_Identify_Con::writeImpl(Buffer& buffer)
{
    return selected().write(buffer);
}

} // namespace emi2
} // namespace knx
} // namespace tarvo
