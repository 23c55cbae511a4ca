/*
 * Stores log records under a mutex so that tests can inspect them while other threads still log.
 * Readers get copies, and a subclass runs an action after a matching record is stored.
 */
#include "CapturingChannel.h"

#include <Poco/Logger.h>

#include <utility>

namespace tarvo::test {

void CapturingChannel::log(const Poco::Message& message)
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _messages.push_back(message);
}

std::vector<Poco::Message> CapturingChannel::messages() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    return _messages;
}

std::vector<std::string> CapturingChannel::texts() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    std::vector<std::string> texts;
    for (const auto& message : _messages)
        texts.push_back(message.getText());
    return texts;
}

bool CapturingChannel::contains(const std::string& part) const
{
    // texts() takes the lock itself and FastMutex is not recursive, so it must not be held here.
    for (const auto& text : texts())
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

void CapturingChannel::clear()
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    _messages.clear();
}

ReactingChannel::ReactingChannel(std::string part, std::function<void()> action)
    : _part(std::move(part)), _action(std::move(action))
{
}

void ReactingChannel::log(const Poco::Message& message)
{
    // The lock is released when this returns, so the action may itself log or read the records.
    CapturingChannel::log(message);
    if (message.getText().find(_part) != std::string::npos)
        _action();
}

void detachAllLogChannels()
{
    Poco::Logger::setChannel("", nullptr);
}

} // namespace tarvo::test
