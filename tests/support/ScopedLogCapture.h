#pragma once

#include "support/CapturingChannel.h"

#include <Poco/Logger.h>

#include <string>

namespace tarvo::test {

/// Captures every record of one logger, at every level, for the lifetime of the object.
class ScopedLogCapture
{
public:
    explicit ScopedLogCapture(const std::string& loggerName)
        : logger(Poco::Logger::get(loggerName)), channel(new CapturingChannel)
    {
        logger.setChannel(channel);
        logger.setLevel(Poco::Message::PRIO_TRACE);
    }
    ~ScopedLogCapture() { logger.setChannel(nullptr); }

    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    Poco::Logger& logger;
    CapturingChannel::Ptr channel;
};

} // namespace tarvo::test
