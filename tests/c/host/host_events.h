#ifndef HOST_EVENTS_H
#define HOST_EVENTS_H

/*
 * The events an access port's event callback got, as the host programs record them on the
 * library's threads and check them on their own: a log per access port, filled in order.
 * Needs POSIX (nanosleep): a program that includes this header defines _POSIX_C_SOURCE 200809L
 * first.
 */

#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#define HOST_EVENTS_MAX 64

typedef struct host_events_t
{
    atomic_int count;
    atomic_uint events[HOST_EVENTS_MAX];
} host_events_t;

static inline void host_events_reset(host_events_t* log)
{
    int i;
    atomic_store(&log->count, 0);
    for (i = 0; i < HOST_EVENTS_MAX; ++i)
        atomic_store(&log->events[i], 0);
}

/* Records every event but a property modified (12); its index, -1 for that one. */
static inline int host_events_record(host_events_t* log, uint32_t event)
{
    int at;
    if (event == 12)
        return -1;
    at = atomic_fetch_add(&log->count, 1);
    if (at >= HOST_EVENTS_MAX)
        return -1;
    atomic_store(&log->events[at], event);
    return at;
}

/* How often the event was recorded from the index on. */
static inline int host_events_count_from(host_events_t* log, int from, uint32_t event)
{
    int found = 0;
    int i;
    const int count = atomic_load(&log->count);
    for (i = from; i < count && i < HOST_EVENTS_MAX; ++i)
        found += atomic_load(&log->events[i]) == event;
    return found;
}

/* Waits, for timeout_ms at the most, until the event was recorded `times` times from the index on. */
static inline int host_events_wait_for(host_events_t* log, int from, uint32_t event, int times, int timeout_ms)
{
    const struct timespec pause = {0, 1000000};
    int round;
    for (round = 0; round < timeout_ms && host_events_count_from(log, from, event) < times; ++round)
        nanosleep(&pause, NULL);
    return host_events_count_from(log, from, event) >= times;
}

static inline void host_events_print(host_events_t* log, const char* what)
{
    int i;
    const int count = atomic_load(&log->count);
    fprintf(stderr, "  events %s:", what);
    for (i = 0; i < count && i < HOST_EVENTS_MAX; ++i)
        fprintf(stderr, " %u", atomic_load(&log->events[i]));
    fprintf(stderr, "\n");
}

#endif /* HOST_EVENTS_H */
