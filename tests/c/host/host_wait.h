#ifndef HOST_WAIT_H
#define HOST_WAIT_H

/*
 * Bounded waits of the host programs for what another thread counts, such as the calls of a
 * callback on the library's threads. Needs POSIX (nanosleep): a program that includes this
 * header defines _POSIX_C_SOURCE 200809L first.
 */

#include <poll.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/** Sleeps for milliseconds. */
static inline void host_pause_ms(long milliseconds)
{
    const struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

/** Polls every millisecond, for timeout_ms at the most, until *count reaches at_least; whether it did. */
static inline int host_wait_for(atomic_int* count, int at_least, int timeout_ms)
{
    const struct timespec pause = {0, 1000000};
    int round;
    for (round = 0; round < timeout_ms && atomic_load(count) < at_least; ++round)
        nanosleep(&pause, NULL);
    return atomic_load(count) >= at_least;
}

/** Waits for the child pid for timeout_ms at the most, and kills it then; its exit status, or -1
    when it was killed or died of a signal (which is named on stderr). */
static inline int host_wait_child(pid_t pid, int timeout_ms)
{
    const struct timespec pause = {0, 1000000};
    int status = 0;
    int round;
    if (pid <= 0)
        return -1;
    for (round = 0; round < timeout_ms; ++round)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            if (WIFSIGNALED(status))
                fprintf(stderr, "  signal %d\n", WTERMSIG(status));
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        nanosleep(&pause, NULL);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

/** Whether one byte came on the descriptor report (a pipe that a child writes when it has got
    somewhere) within timeout_ms; the byte is read. */
static inline int host_report_came(int report, int timeout_ms)
{
    struct pollfd readable = {report, POLLIN, 0};
    char byte = 0;
    return poll(&readable, 1, timeout_ms) == 1 && read(report, &byte, 1) == 1;
}

#endif /* HOST_WAIT_H */
