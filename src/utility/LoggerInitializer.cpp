#include "utility/LoggerInitializer.h"

#include "utility/LoggerFormatter.h"

#include <Poco/Logger.h>

// The build defines POCO_LOG_DEBUG for every unit of the library (CMakeLists.txt): without it a
// Release build would drop each poco_debug line, whatever level the host sets.
#ifndef POCO_LOG_DEBUG
#error "the library's units are compiled with POCO_LOG_DEBUG, so that its debug lines stay in every build type"
#endif

namespace tarvo::utility {

namespace {

template <typename Install>
void setUp(const std::string& pattern, Install&& install, const char* announcement)
{
    LoggerFormatter formatter;
    if (!pattern.empty())
        formatter.setFormat(pattern);
    install(formatter);
    poco_information(Poco::Logger::root(), announcement);
}

} // namespace

void LoggerInitializer::initRootConsoleLogger(const std::string& pattern)
{
    setUp(pattern, [](const LoggerFormatter& f) { f.initRootConsoleLogger(); }, "Console Logger Started");
}

void LoggerInitializer::initRootRemoteLogger(const std::string& address, const std::string& name)
{
    setUp(std::string(), [&](const LoggerFormatter& f) { f.initRootRemoteLogger(address, name); },
          "Remote Syslog Logger Started");
}

void LoggerInitializer::initRootFileLogger(const std::string& pattern)
{
    setUp(pattern, [](const LoggerFormatter& f) { f.initRootFileLogger(); }, "File Logger Started");
}

} // namespace tarvo::utility
