#pragma once

#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvo::test {

/// A log channel that keeps every record it receives, for assertions on log output.
/// Install it with LoggerFormatter::initLogger; the texts are then the formatted lines.
class CapturingChannel : public Poco::Channel
{
public:
    using Ptr = Poco::AutoPtr<CapturingChannel>;

    void log(const Poco::Message& message) override;

    std::vector<Poco::Message> messages() const;
    std::vector<std::string> texts() const;
    /// True when some captured text contains part.
    bool contains(const std::string& part) const;
    void clear();

private:
    mutable Poco::FastMutex _mutex;
    std::vector<Poco::Message> _messages;
};

/// A capturing channel that also runs an action, on the logging thread, for every record whose
/// text contains a part: a log consumer that calls back into the library.
class ReactingChannel : public CapturingChannel
{
public:
    using Ptr = Poco::AutoPtr<ReactingChannel>;

    ReactingChannel(std::string part, std::function<void()> action);
    void log(const Poco::Message& message) override;

private:
    const std::string _part;
    const std::function<void()> _action;
};

/// Leaves every logger without a channel again, so that tests do not leak log set-ups.
void detachAllLogChannels();

} // namespace tarvo::test
