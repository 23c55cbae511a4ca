#ifndef HOST_WAIT_H
#define HOST_WAIT_H

/*
 * Bounded waits of the host programs for what another thread counts, such as the calls of a
 * callback on the library's threads. Needs POSIX (nanosleep): a program that includes this
 * header defines _POSIX_C_SOURCE 200809L first.
 */

#include <stdatomic.h>
#include <time.h>

/** Polls every millisecond, for timeout_ms at the most, until *count reaches at_least; whether it did. */
static inline int host_wait_for(atomic_int* count, int at_least, int timeout_ms)
{
    const struct timespec pause = {0, 1000000};
    int round;
    for (round = 0; round < timeout_ms && atomic_load(count) < at_least; ++round)
        nanosleep(&pause, NULL);
    return atomic_load(count) >= at_least;
}

#endif /* HOST_WAIT_H */
