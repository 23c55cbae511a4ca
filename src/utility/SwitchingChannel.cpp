/*
 * Forwards channel calls to a target that can be swapped at run time. Each forwarding method gets
 * its own counted reference from getTarget and calls the target after the mutex is released. A
 * slow target therefore does not hold up setTarget.
 */
#include "utility/SwitchingChannel.h"

namespace tarvo::utility {

void SwitchingChannel::setTarget(const Poco::AutoPtr<Poco::Channel>& target)
{
    Poco::AutoPtr<Poco::Channel> previous;
    {
        Poco::FastMutex::ScopedLock lock(_mutex);
        previous = _target;
        _target = target;
    }
    // The old target may be released here, outside the lock: its destructor may close a
    // file or a socket.
}

Poco::AutoPtr<Poco::Channel> SwitchingChannel::getTarget() const
{
    Poco::FastMutex::ScopedLock lock(_mutex);
    // The returned reference is counted while the lock is still held, before setTarget could drop
    // the last one.
    return _target;
}

void SwitchingChannel::open()
{
    if (auto target = getTarget())
        target->open();
}

void SwitchingChannel::close()
{
    if (auto target = getTarget())
        target->close();
}

void SwitchingChannel::log(const Poco::Message& message)
{
    if (auto target = getTarget())
        target->log(message);
}

void SwitchingChannel::setProperty(const std::string& name, const std::string& value)
{
    if (auto target = getTarget())
        target->setProperty(name, value);
}

std::string SwitchingChannel::getProperty(const std::string& name) const
{
    // Tested and used through one reference; a second getTarget call could already return null.
    auto target = getTarget();
    return target ? target->getProperty(name) : std::string();
}

} // namespace tarvo::utility
