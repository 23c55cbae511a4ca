/*
 * Polls a socket together with an eventfd, whose counter keeps a wake that comes before the poll
 * until a poll reads it.
 */
#include "access/ip/tunneling/details/WakeablePoll.h"

#include <Poco/Exception.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tarvo::access {

// Non-blocking, so that neither a write to a full counter nor the read that clears it can hang its
// thread.
WakeablePoll::WakeablePoll()
    : _event(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (_event < 0)
        throw Poco::SystemException("eventfd", std::strerror(errno));
}

WakeablePoll::~WakeablePoll()
{
    ::close(_event);
}

void WakeablePoll::wake()
{
    const std::uint64_t one = 1;
    // A full counter is a wake pending all the same.
    [[maybe_unused]] const auto written = ::write(_event, &one, sizeof one);
}

bool WakeablePoll::readable(int fd, long milliseconds)
{
    pollfd polled[2] = {{_event, POLLIN, 0}, {fd, POLLIN, 0}};
    const int result = ::poll(polled, fd < 0 ? 1 : 2, static_cast<int>(milliseconds));
    if (result < 0)
    {
        // A signal ends the wait early and counts as not readable; the caller polls again.
        if (errno == EINTR)
            return false;
        throw Poco::SystemException("poll", std::strerror(errno));
    }
    // Looked at before the socket, so a wake wins over waiting data, which stays there for the
    // next poll.
    if ((polled[0].revents & POLLIN) != 0)
    {
        std::uint64_t count = 0;
        // The read sets the counter back to zero, so several wakes before it end only one poll.
        [[maybe_unused]] const auto read = ::read(_event, &count, sizeof count);
        return false;
    }
    return fd >= 0 && (polled[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
}

} // namespace tarvo::access
