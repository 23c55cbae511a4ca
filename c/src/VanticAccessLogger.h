#pragma once

#include <Poco/Logger.h>

/// The logger of the access-port facade and of the telegram inspectors, "tarvo.vantic.access".
inline Poco::Logger& vanticAccessLogger()
{
    static Poco::Logger& instance = Poco::Logger::get("tarvo.vantic.access");
    return instance;
}
