/* The end of a process with a log callback: the lines still queued for the callback reach it
   before the process ends, and a callback that never returns does not keep the process from
   ending. Each case is a child process that returns from its work as a host's main would; this
   program only watches them and uses no library function itself. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_logger.h"

#include "host_check.h"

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

/* The child's exit status; -1 when it did not end within CHILD_LIMIT_MS (it is killed then). */
static int run_child(int (*work)(void))
{
    const struct timespec step = {0, 10000000};
    int status = 0;
    int waited;
    const pid_t pid = fork();
    if (pid == 0)
        exit(work());
    if (pid < 0)
        return -1;
    for (waited = 0; waited < CHILD_LIMIT_MS; waited += 10)
    {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        nanosleep(&step, NULL);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

int main(void)
{
    CHECK_INT(run_child(queued_lines_come_at_exit), 0);
    CHECK_INT(run_child(a_callback_that_never_returns), 0);
    return host_check_result();
}
