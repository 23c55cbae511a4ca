#pragma once

#include <Poco/Exception.h>
#include <Poco/Logger.h>

namespace tarvo::access {

/// Runs one step of a port enumeration. Enumerations never throw: a library failure ends the
/// step, is logged at error priority on `logger`, and what the step added so far stays.
template <class Step>
void loggingEnumerationFailures(Poco::Logger& logger, Step&& step)
{
    try
    {
        step();
    }
    catch (const Poco::Exception& e)
    {
        if (logger.error())
            logger.error(e.displayText());
    }
}

} // namespace tarvo::access
