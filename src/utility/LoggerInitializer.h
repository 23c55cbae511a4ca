#pragma once

#include <string>

namespace tarvo::utility {

/// Ready-made log outputs on the default pattern; each announces itself on the root logger.
class LoggerInitializer
{
public:
    LoggerInitializer() = delete;

    /// Console output; a non-empty pattern replaces the default one.
    static void initRootConsoleLogger(const std::string& pattern);
    /// Remote syslog over UDP to address ("host[:port]") under the application name.
    static void initRootRemoteLogger(const std::string& address, const std::string& name);
    /// "logfile_<pid>.txt" in the working directory; a non-empty pattern replaces the default one.
    static void initRootFileLogger(const std::string& pattern);
};

} // namespace tarvo::utility
