/*
 * Turns a count of answers into an outcome: 0 throws, 1 returns, 2 or more throw.
 */
#include "services/OnlyOneInProgMode.h"

#include "services/ServicesException.h"

namespace tarvo::services {

void requireOnlyOneDeviceInProgMode(std::size_t answers)
{
    if (answers == 0)
        throw NoDeviceInProgModeException();
    if (answers > 1)
        throw MoreDevicesInProgModeException();
}

} // namespace tarvo::services
