/* The end of a process with a log callback: the lines still queued for the callback reach it
   before the process ends, a callback that never returns does not keep the process from
   ending, and a callback still running after the end stopped waiting for it may call the logger
   functions, none of which touches what the end of the process let go (the AddressSanitizer
   tree sees it). Each case is a child process that returns from its work as a host's main
   would; this program only watches them and uses no library function itself. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"
#include "host_wait.h"

#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define LINES 200
/* How long a child may take to end; the library waits 2 s at most for a callback at exit. */
#define CHILD_LIMIT_MS 30000

static atomic_int delivered;

/* Takes its time over each line, so that lines are still queued when the process ends. */
static void count_slowly(uint8_t priority, const char* text)
{
    const struct timespec pause_time = {0, 1000000};
    (void)priority;
    if (strstr(text, "before the end") == NULL)
        return;
    nanosleep(&pause_time, NULL);
    atomic_fetch_add(&delivered, 1);
}

/* Registered before the library's first call, so it runs after the library's own end. */
static void every_line_came(void)
{
    _exit(atomic_load(&delivered) == LINES ? 0 : 3);
}

static int queued_lines_come_at_exit(void)
{
    int i;
    if (atexit(every_line_came) != 0)
        return 4;
    tarvo_logger_set_callback(count_slowly);
    for (i = 0; i < LINES; ++i)
        tarvo_logger_ex(6, "before the end %d", i);
    return 0;
}

static void never_return(uint8_t priority, const char* text)
{
    (void)priority;
    (void)text;
    for (;;)
        pause();
}

static int a_callback_that_never_returns(void)
{
    tarvo_logger_set_callback(never_return);
    tarvo_logger(6, "stuck");
    return 0;
}

static atomic_int held_entered;
static atomic_int exit_wait_over;
static atomic_int late_calls_done;
static atomic_int late_callback_calls;
static atomic_int held_calls;

static void late_callback(uint8_t priority, const char* text)
{
    (void)priority;
    (void)text;
    atomic_fetch_add(&late_callback_calls, 1);
}

/* Holds the line "hold the end" until the end of the process has stopped waiting for it, then
   calls every logger function. */
static void call_after_the_exit_wait(uint8_t priority, const char* text)
{
    static const uint8_t octets[20] = {0};
    (void)priority;
    if (strstr(text, "hold") == NULL)
        return;
    atomic_fetch_add(&held_calls, 1);
    if (strstr(text, "hold the end") == NULL)
        return;
    atomic_store(&held_entered, 1);
    host_wait_for(&exit_wait_over, 1, CHILD_LIMIT_MS);
    tarvo_logger_set_callback(late_callback);
    tarvo_logger(6, "after the exit wait");
    tarvo_logger_ex(6, "after the exit wait %d", 1);
    tarvo_logger_dump(6, "after the exit wait", octets, sizeof octets);
    tarvo_logger_set_level(7);
    tarvo_logger_file_ex("/dev/null");
    tarvo_logger(6, "after the exit wait, to the file");
    atomic_store(&late_calls_done, 1);
}

/* Registered before the library's first call, so it runs after the library's end, which has
   waited for the callback then. */
static void release_the_held_line(void)
{
    const struct timespec settle = {0, 100000000};
    int done;
    atomic_store(&exit_wait_over, 1);
    done = host_wait_for(&late_calls_done, 1, 10000);
    nanosleep(&settle, NULL);
    /* The line queued behind the held one never came, nor one to the callback set up late. */
    if (!done)
        _exit(3);
    _exit(atomic_load(&late_callback_calls) != 0 ? 5 : atomic_load(&held_calls) != 1 ? 6 : 0);
}

static int a_callback_that_calls_the_logger_after_the_exit_wait(void)
{
    if (atexit(release_the_held_line) != 0)
        return 4;
    tarvo_logger_set_callback(call_after_the_exit_wait);
    tarvo_logger(6, "hold the end");
    tarvo_logger(6, "hold: the line behind it");
    /* The format area is made now and goes at the end of the process before the callback's
       calls. */
    tarvo_logger_ex(6, "formatted before the end %d", 0);
    return host_wait_for(&held_entered, 1, 10000) ? 0 : 7;
}

/* The child's exit status; -1 when it did not end within CHILD_LIMIT_MS (it is killed then). */
static int run_child(int (*work)(void))
{
    const pid_t pid = fork();
    if (pid == 0)
        exit(work());
    return host_wait_child(pid, CHILD_LIMIT_MS);
}

int main(void)
{
    CHECK_INT(run_child(queued_lines_come_at_exit), 0);
    CHECK_INT(run_child(a_callback_that_never_returns), 0);
    CHECK_INT(run_child(a_callback_that_calls_the_logger_after_the_exit_wait), 0);
    return host_check_result();
}
