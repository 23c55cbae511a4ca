#pragma once

namespace tarvo::access {

/// A poll of one socket for reading that another thread can end early: wake() makes the poll
/// that runs, or else the next one, return at once. So a worker that polls with a long time
/// notices a stop request without waiting for the poll time to run out.
class WakeablePoll
{
public:
    /// Throws Poco::SystemException when the wake event cannot be made.
    WakeablePoll();
    ~WakeablePoll();

    WakeablePoll(const WakeablePoll&) = delete;
    WakeablePoll& operator=(const WakeablePoll&) = delete;

    /// Ends the running poll, or the next one; any thread.
    void wake();

    /// Waits at most `milliseconds` until the socket `fd` is readable (or failed, so that the
    /// read sees the error) or wake() was called. A negative fd only waits. True when the
    /// socket is readable; a wake is used up and gives false. Throws Poco::SystemException
    /// when the poll itself fails.
    bool readable(int fd, long milliseconds);

private:
    int _event = -1;
};

} // namespace tarvo::access
