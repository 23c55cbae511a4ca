#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/Mutex.h>

#include <string>

namespace tarvo::utility {

/// A channel that passes every record on to a target that can be replaced at any time,
/// also while other threads log through it.
///
/// Poco::Logger calls its channel without a lock, and replacing a logger's channel
/// releases the old one while such a call may still run in it. So the loggers keep one
/// SwitchingChannel for good and a new output only becomes its target: each record takes
/// a reference to the target it found under the channel's lock and finishes on it, every
/// record that starts after setTarget goes to the new target, and an old target goes
/// when its last record has.
class SwitchingChannel : public Poco::Channel
{
public:
    using Ptr = Poco::AutoPtr<SwitchingChannel>;

    SwitchingChannel() = default;

    /// Replaces the target; a null target drops every later record.
    void setTarget(const Poco::AutoPtr<Poco::Channel>& target);
    Poco::AutoPtr<Poco::Channel> getTarget() const;

    void open() override;
    void close() override;
    void log(const Poco::Message& message) override;
    /// Set on and read from the current target; without a target setting does nothing
    /// and reading gives an empty text.
    void setProperty(const std::string& name, const std::string& value) override;
    std::string getProperty(const std::string& name) const override;

protected:
    ~SwitchingChannel() override = default;

private:
    mutable Poco::FastMutex _mutex;
    Poco::AutoPtr<Poco::Channel> _target;
};

} // namespace tarvo::utility
