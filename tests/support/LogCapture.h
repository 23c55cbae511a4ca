#pragma once

#include "support/CapturingChannel.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarvo::test {

/// Captures the records of the named loggers for its lifetime.
class LogCapture
{
public:
    explicit LogCapture(std::initializer_list<std::string> loggers, int level = Poco::Message::PRIO_TRACE)
        : LogCapture(loggers, level, new CapturingChannel)
    {
    }
    /// With a channel of the test's own (one that also acts on what it receives).
    LogCapture(std::initializer_list<std::string> loggers, int level, CapturingChannel::Ptr channel)
        : _channel(std::move(channel))
    {
        for (const auto& name : loggers)
        {
            auto& logger = Poco::Logger::get(name);
            logger.setChannel(_channel);
            logger.setLevel(level);
            _names.push_back(name);
        }
    }
    ~LogCapture()
    {
        for (const auto& name : _names)
        {
            Poco::Logger::get(name).setChannel(nullptr);
            Poco::Logger::get(name).setLevel(Poco::Message::PRIO_INFORMATION);
        }
        // A logger hands a record to its channel without holding a share of it, so a worker of
        // a bench that still runs may be inside the channel's log() right now: the channel is
        // emptied and kept to the end of the process instead of being destroyed under it.
        _channel->clear();
        static std::mutex retiredMutex;
        static std::vector<CapturingChannel::Ptr> retired;
        std::lock_guard<std::mutex> lock(retiredMutex);
        retired.push_back(std::move(_channel));
    }
    CapturingChannel& channel() { return *_channel; }
    /// The first of the captured loggers.
    Poco::Logger& logger() const { return Poco::Logger::get(_names.front()); }
    std::vector<std::string> texts() const { return _channel->texts(); }
    std::size_t count(const std::string& part) const
    {
        std::size_t n = 0;
        for (const auto& text : _channel->texts())
            n += text.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

private:
    CapturingChannel::Ptr _channel;
    std::vector<std::string> _names;
};

} // namespace tarvo::test
