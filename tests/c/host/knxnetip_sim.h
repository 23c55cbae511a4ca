#ifndef KNXNETIP_SIM_H
#define KNXNETIP_SIM_H

/*
 * The knxnetip-sim program for a host program: a KNXnet/IP tunnelling server on 127.0.0.1
 * with a simulated KNX installation behind it (tests/support/KnxNetIpSimulator.h). ctest hands
 * every host program the program's path in TARVO_KNXNETIP_SIM.
 *
 *     knxnetip_sim_t sim;
 *     if (knxnetip_sim_start(&sim, NULL) != 0) ...;          the port is sim.port
 *     knxnetip_sim_wait_for(&sim, "rx 0209", 3000);           a DISCONNECT_REQUEST came
 *     knxnetip_sim_pause(&sim);                               SIGSTOP: it answers nothing ...
 *     knxnetip_sim_continue(&sim);                            ... until SIGCONT
 *     knxnetip_sim_stop(&sim);                                SIGTERM by pid, then waited for
 *
 * knxnetip_sim_start_with passes further arguments, such as "--stop-at N", after which the
 * program stops itself (SIGSTOP) at the device's N-th request: knxnetip_sim_stopped tells
 * whether it has, knxnetip_sim_continue lets it go on, and knxnetip_sim_stop ends it either way.
 * With "--absent" the device under test is off the bus, so that nothing it is sent is
 * acknowledged or answered, until knxnetip_sim_bring_device_back.
 *
 * The server's fixed parts (see KnxNetIpSimulator) are repeated below for the host programs.
 * Needs POSIX: a program that includes this header defines _POSIX_C_SOURCE 200809L first.
 */

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* What the simulated installation holds. */
#define KNXNETIP_SIM_SERVER_ADDRESS 0x11FF /* 1.1.255, the server itself */
#define KNXNETIP_SIM_DEVICE_ADDRESS 0x110A /* 1.1.10, the device under test */
#define KNXNETIP_SIM_REMOTE_ADDRESS 0x1114 /* 1.1.20, answers a GroupValue_Read of the group */
#define KNXNETIP_SIM_GROUP 0x0A03          /* 1/2/3 */
#define KNXNETIP_SIM_GROUP_VALUE 0x2A      /* the answer's 6-bit value */
#define KNXNETIP_SIM_MEMORY_ADDRESS 0x4000
#define KNXNETIP_SIM_MEMORY_TEXT "knxnetip-sim memory"
#define KNXNETIP_SIM_DEVICE_NAME "knxnetip-sim"

typedef struct knxnetip_sim_t
{
    pid_t pid;
    int stopped;           /* the program has stopped itself and was not continued since */
    int out;               /* the read end of the program's stdout */
    unsigned short port;   /* the server's control endpoint on 127.0.0.1 */
    char pending[512];     /* output not yet taken as lines */
    size_t pending_length;
} knxnetip_sim_t;

static inline long knxnetip_sim_now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* The next line of the program's output (without its end), waiting up to timeout_ms; 0 when
   one came, -1 at the time-out or the end of its output. */
static inline int knxnetip_sim_read_line(knxnetip_sim_t* sim, char* line, size_t size, int timeout_ms)
{
    const long deadline = knxnetip_sim_now_ms() + timeout_ms;
    for (;;)
    {
        char* end = memchr(sim->pending, '\n', sim->pending_length);
        if (end != NULL)
        {
            const size_t length = (size_t)(end - sim->pending);
            const size_t kept = length < size - 1 ? length : size - 1;
            memcpy(line, sim->pending, kept);
            line[kept] = '\0';
            sim->pending_length -= length + 1;
            memmove(sim->pending, end + 1, sim->pending_length);
            return 0;
        }
        const long left = deadline - knxnetip_sim_now_ms();
        if (left <= 0 || sim->pending_length == sizeof sim->pending)
            return -1;
        struct pollfd readable = {sim->out, POLLIN, 0};
        const int ready = poll(&readable, 1, (int)left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        const ssize_t got = read(sim->out, sim->pending + sim->pending_length, sizeof sim->pending - sim->pending_length);
        if (got <= 0)
            return -1;
        sim->pending_length += (size_t)got;
    }
}

/* Starts the program with the arguments args (NULL-terminated, at most 14; NULL for none) and
   reads its port; 0 on success, -1 when it cannot start or names no port within 10 s. */
static inline int knxnetip_sim_start_with(knxnetip_sim_t* sim, const char* const* args)
{
    const char* path = getenv("TARVO_KNXNETIP_SIM");
    char* argv[16];
    size_t count = 1;
    int pipe_ends[2];
    char line[64];
    memset(sim, 0, sizeof *sim);
    sim->pid = -1;
    sim->out = -1;
    if (path == NULL || pipe(pipe_ends) != 0)
        return -1;
    argv[0] = (char*)path;
    for (; args != NULL && args[count - 1] != NULL && count < sizeof argv / sizeof argv[0] - 1; ++count)
        argv[count] = (char*)args[count - 1];
    argv[count] = NULL;
    sim->pid = fork();
    if (sim->pid == 0)
    {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execv(path, argv);
        _exit(127);
    }
    close(pipe_ends[1]);
    sim->out = pipe_ends[0];
    if (sim->pid < 0 || knxnetip_sim_read_line(sim, line, sizeof line, 10000) != 0)
        return -1;
    sim->port = (unsigned short)strtoul(line, NULL, 10);
    return sim->port != 0 ? 0 : -1;
}

/* Says on stderr that the server did not start, and where the program was looked for. */
static inline void knxnetip_sim_say_not_started(void)
{
    fprintf(stderr, "knxnetip-sim did not start (TARVO_KNXNETIP_SIM: %s)\n",
            getenv("TARVO_KNXNETIP_SIM") ? getenv("TARVO_KNXNETIP_SIM") : "not set");
}

/* Starts the program (device model `device`, NULL for the default) and reads its port; 0 on
   success, -1 when it cannot start or names no port within 10 s. */
static inline int knxnetip_sim_start(knxnetip_sim_t* sim, const char* device)
{
    const char* const args[] = {"--device", device, NULL};
    return knxnetip_sim_start_with(sim, device != NULL ? args : NULL);
}

/* 1 when the program has stopped itself (SIGSTOP), waiting up to timeout_ms for it; 0 when it
   runs on, or ended. */
static inline int knxnetip_sim_stopped(knxnetip_sim_t* sim, int timeout_ms)
{
    const struct timespec pause = {0, 1000000};
    const long deadline = knxnetip_sim_now_ms() + timeout_ms;
    while (!sim->stopped && sim->pid > 0)
    {
        int status = 0;
        const pid_t changed = waitpid(sim->pid, &status, WUNTRACED | WNOHANG);
        if (changed == sim->pid && WIFSTOPPED(status))
            sim->stopped = 1;
        else if (changed == sim->pid)
            sim->pid = -1; /* it ended, and is waited for */
        else if (changed != 0 || knxnetip_sim_now_ms() >= deadline)
            break;
        else
            nanosleep(&pause, NULL);
    }
    return sim->stopped;
}

/* 1 when the program writes the line within timeout_ms, 0 otherwise; lines before it are
   passed over. */
static inline int knxnetip_sim_wait_for(knxnetip_sim_t* sim, const char* expected, int timeout_ms)
{
    const long deadline = knxnetip_sim_now_ms() + timeout_ms;
    char line[128];
    long left;
    while ((left = deadline - knxnetip_sim_now_ms()) > 0)
    {
        if (knxnetip_sim_read_line(sim, line, sizeof line, (int)left) != 0)
            return 0;
        if (strcmp(line, expected) == 0)
            return 1;
    }
    return 0;
}

/* Passes over what the program writes until it has written nothing for quiet_ms (at most 1000
   lines): the traffic that a continued server set off has ended. How many of the lines passed
   over are `counted` (NULL: none). */
static inline int knxnetip_sim_count_until_quiet(knxnetip_sim_t* sim, const char* counted, int quiet_ms)
{
    char line[128];
    int lines;
    int count = 0;
    for (lines = 0; lines < 1000 && knxnetip_sim_read_line(sim, line, sizeof line, quiet_ms) == 0; ++lines)
        count += counted != NULL && strcmp(line, counted) == 0;
    return count;
}

/* The same, counting nothing. */
static inline void knxnetip_sim_wait_for_quiet(knxnetip_sim_t* sim, int quiet_ms)
{
    knxnetip_sim_count_until_quiet(sim, NULL, quiet_ms);
}

/* Stops the program (SIGSTOP): it reads and answers nothing until knxnetip_sim_continue, as a
   server that hangs; 0 on success. */
static inline int knxnetip_sim_pause(const knxnetip_sim_t* sim)
{
    return sim->pid > 0 ? kill(sim->pid, SIGSTOP) : -1;
}

/* Lets a paused program, or one that stopped itself, go on (SIGCONT); 0 on success. */
static inline int knxnetip_sim_continue(knxnetip_sim_t* sim)
{
    sim->stopped = 0;
    return sim->pid > 0 ? kill(sim->pid, SIGCONT) : -1;
}

/* Puts the device of a program started with "--absent" on the bus (SIGUSR1) and waits up to
   timeout_ms for the program to say that it is back; 1 when it did, 0 otherwise. Lines before
   that are passed over. */
static inline int knxnetip_sim_bring_device_back(knxnetip_sim_t* sim, int timeout_ms)
{
    return sim->pid > 0 && kill(sim->pid, SIGUSR1) == 0 && knxnetip_sim_wait_for(sim, "present", timeout_ms);
}

/* Ends the program by its pid, paused or not, and waits for it; its exit status (0 for an
   orderly end), -1 when it was not running. */
static inline int knxnetip_sim_stop(knxnetip_sim_t* sim)
{
    int status = 0;
    const pid_t pid = sim->pid;
    sim->pid = -1;
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        /* A program that is paused, or stopped itself, takes the signal once it goes on. */
        kill(pid, SIGCONT);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
            ;
    }
    /* Closed only now: the program may write until it ends. */
    if (sim->out >= 0)
        close(sim->out);
    sim->out = -1;
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif /* KNXNETIP_SIM_H */
