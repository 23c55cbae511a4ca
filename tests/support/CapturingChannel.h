#pragma once

#include <Poco/Channel.h>
#include <Poco/Message.h>
#include <Poco/Mutex.h>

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

/// Leaves every logger without a channel again, so that tests do not leak log set-ups.
void detachAllLogChannels();

} // namespace tarvo::test
