#ifndef HOST_ROUNDS_H
#define HOST_ROUNDS_H

/*
 * Rounds of cases against one knxnetip-sim server, under a watchdog: a round that does not end
 * in time is named on stderr, the server is ended with the program (left running, it would keep
 * the output open that the test's runner reads to its end), and the program exits with status
 * 2. Needs POSIX (sigaction, kill): a program that includes this header defines
 * _POSIX_C_SOURCE 200809L first.
 */

#include "host_check.h"
#include "knxnetip_sim.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static knxnetip_sim_t* host_rounds_sim;
/* The name of the round that runs, for the message of one that hangs. */
static const char* volatile host_rounds_running;
static volatile size_t host_rounds_running_length;

static void host_rounds_on_hang(int signal_number)
{
    static const char text[] = "hangs: ";
    (void)signal_number;
    if (host_rounds_sim->pid > 0)
        kill(host_rounds_sim->pid, SIGTERM);
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0 ||
        write(STDERR_FILENO, host_rounds_running, host_rounds_running_length) < 0 || write(STDERR_FILENO, "\n", 1) < 0)
        _exit(3);
    _exit(2);
}

/* Sets the watchdog up over the server, which the program starts (and may start anew) itself;
   a round that hangs ends the one that runs then. */
static inline void host_rounds_watch(knxnetip_sim_t* sim)
{
    struct sigaction watchdog;
    memset(&watchdog, 0, sizeof watchdog);
    watchdog.sa_handler = host_rounds_on_hang;
    sigaction(SIGALRM, &watchdog, NULL);
    host_rounds_sim = sim;
}

/* Sets the watchdog up and starts the server (no script); 0, or -1 (said on stderr) when the
   server did not start. */
static inline int host_rounds_begin(knxnetip_sim_t* sim)
{
    host_rounds_watch(sim);
    if (knxnetip_sim_start(sim, NULL) != 0)
    {
        knxnetip_sim_say_not_started();
        return -1;
    }
    return 0;
}

/* A round of the case named begins: it has `seconds` to end. */
static inline void host_round_begin(const char* name, unsigned seconds)
{
    host_rounds_running_length = strlen(name);
    host_rounds_running = name;
    alarm(seconds);
}

/* The round has ended; names it when a check failed in it (failed_before: host_checks_failed
   at its beginning). */
static inline void host_round_end(const char* name, int round, int failed_before)
{
    alarm(0);
    if (host_checks_failed != failed_before)
        fprintf(stderr, "  in round %d of: %s\n", round + 1, name);
}

/* Stops the server; the program's result. */
static inline int host_rounds_end(void)
{
    CHECK_INT(knxnetip_sim_stop(host_rounds_sim), 0);
    return host_check_result();
}

#endif /* HOST_ROUNDS_H */
