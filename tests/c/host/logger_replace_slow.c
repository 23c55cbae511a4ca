/* A slow log callback replaced, with the library's own wait (5 s): the old callback sleeps 6 s
   in a line with 10 lines queued behind it when the host sets up the next callback. The set-up
   returns once its wait has run out, while that call still runs; the call is the old callback's
   last, the next callback has its first line only after it returned and learns that 10 lines
   were dropped, and the host frees the old callback's data once the call returned: a later call
   would touch freed memory, which the AddressSanitizer tree sees. Slow: it waits 6 s. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "host_wait.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define QUEUED 10

struct old_data
{
    int calls;
    char last[128];
};

static struct old_data* old_data;
static atomic_int old_sleeping;
static atomic_int old_running;
static atomic_int old_returned;
static atomic_int next_calls;
static atomic_int next_beside_old;
static atomic_int next_had_the_count;

static void old_callback(uint8_t priority, const char* text)
{
    const struct timespec six_seconds = {6, 0};
    (void)priority;
    atomic_store(&old_running, 1);
    ++old_data->calls;
    snprintf(old_data->last, sizeof old_data->last, "%s", text);
    if (strstr(text, "sleep in this line") != NULL)
    {
        atomic_store(&old_sleeping, 1);
        nanosleep(&six_seconds, NULL);
        snprintf(old_data->last, sizeof old_data->last, "woke up");
    }
    atomic_store(&old_running, 0);
    atomic_fetch_add(&old_returned, 1);
}

static void next_callback(uint8_t priority, const char* text)
{
    (void)priority;
    if (atomic_load(&old_running))
        atomic_fetch_add(&next_beside_old, 1);
    if (strstr(text, "still queued for the log callback replaced: 10") != NULL)
        atomic_store(&next_had_the_count, 1);
    atomic_fetch_add(&next_calls, 1);
}

static long ms_between(const struct timespec* from, const struct timespec* to)
{
    return (long)(to->tv_sec - from->tv_sec) * 1000L + (long)((to->tv_nsec - from->tv_nsec) / 1000000L);
}

int main(void)
{
    const struct timespec settle = {0, 200000000};
    struct timespec before;
    struct timespec after;
    long waited;
    int old_calls;
    int i;

    old_data = calloc(1, sizeof *old_data);
    if (!CHECK(old_data != NULL))
        return host_check_result();
    tarvo_logger_set_callback(old_callback);
    tarvo_logger(6, "sleep in this line");
    CHECK(host_wait_for(&old_sleeping, 1, 5000));
    for (i = 0; i < QUEUED; ++i)
        tarvo_logger_ex(6, "queued %d", i);

    clock_gettime(CLOCK_MONOTONIC, &before);
    tarvo_logger_set_callback(next_callback);
    clock_gettime(CLOCK_MONOTONIC, &after);
    waited = ms_between(&before, &after);
    if (!CHECK(waited >= 4900 && waited < 5900))
        fprintf(stderr, "the set-up returned after %ld ms\n", waited);
    CHECK(atomic_load(&old_running));
    tarvo_logger(6, "for the next callback");

    /* The call that ran as the set-up returned is the last: its data goes once it returned. */
    CHECK(host_wait_for(&old_returned, 2, 5000));
    old_calls = old_data->calls;
    free(old_data);
    /* The announcement, the count of the lines dropped, the line logged for it. */
    CHECK(host_wait_for(&next_calls, 3, 5000));
    nanosleep(&settle, NULL);

    CHECK_INT(old_calls, 2);
    CHECK_INT(atomic_load(&old_returned), 2);
    CHECK_INT(atomic_load(&next_beside_old), 0);
    CHECK(atomic_load(&next_had_the_count));
    CHECK_INT(atomic_load(&next_calls), 3);
    tarvo_logger_file_ex("/dev/null");
    return host_check_result();
}
