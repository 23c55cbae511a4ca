/* A process that ends while another of its threads is inside a call of the library: a host
   thread writes an FDSK over a tunnel to a knxnetip-sim server that has been paused (SIGSTOP),
   so the call waits for answers that never come, and the main thread ends the process while
   it waits; or a telegram callback on the library's worker has not returned when the process
   ends. Each case is a child process; this program only watches it and uses no library
   function itself. The child must end within EXIT_BOUND_MS of its end's start, with status 0:
   a sanitizer report, a crash or a hang (it is killed at CHILD_LIMIT_MS) fails the case.

   scripts/build.sh also runs this program against the release library. Under ThreadSanitizer
   the cases with a log output are left out (host_left_out_under_thread_sanitizer says why). */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_logger.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* What the end of the process may take: well below any of the protocol's time-outs. */
#define EXIT_BOUND_MS 2000
/* How long a child may take to set up and end before it is killed. */
#define CHILD_LIMIT_MS 30000
/* How long the write has been waiting when the process ends. */
#define WAIT_BEFORE_EXIT_MS 200

/* The child's failures before it ends, as its exit status. */
enum
{
    SET_UP_FAILED = 10,
    NOT_INSIDE, /* the call did not begin, or did not wait */
    RETURNED,   /* the call returned before the end */
};

/* What is running on another thread when the process ends. */
typedef enum inside_t
{
    INSIDE_WRITE,   /* a host thread inside mc_write_fdsk, the server paused */
    INSIDE_CALLBACK /* the library's worker inside the host's telegram callback */
} inside_t;

typedef struct exit_case_t
{
    const char* what;
    inside_t inside;
    void (*output)(void); /* the log output set before the write; NULL for none */
    int by_return;        /* the process ends by returning from main instead of exit(0) */
} exit_case_t;

static char log_file[64];

static void file_output(void)
{
    tarvo_logger_file_ex(log_file);
    tarvo_logger_set_level(7);
}

static const exit_case_t cases[] = {
    {"mc_write_fdsk, exit(0), no log output", INSIDE_WRITE, NULL, 0},
    {"mc_write_fdsk, exit(0), debug lines to a file", INSIDE_WRITE, file_output, 0},
    {"mc_write_fdsk, return from main, debug lines to a file", INSIDE_WRITE, file_output, 1},
    {"a telegram callback, exit(0), debug lines to a file", INSIDE_CALLBACK, file_output, 0},
};

static atomic_int write_entered;
static atomic_int write_returned;
static atomic_int callback_entered;
static atomic_int callback_returned;

/* Holds its call far longer than the process lives (bounded all the same). */
static void hold_telegram(const uint8_t* telegram, uint32_t length, void* user_data)
{
    const struct timespec step = {0, 1000000};
    int waited;
    (void)telegram;
    (void)length;
    (void)user_data;
    atomic_store(&callback_entered, 1);
    for (waited = 0; waited < CHILD_LIMIT_MS; ++waited)
        nanosleep(&step, NULL);
    atomic_store(&callback_returned, 1);
}

static void* write_fdsk(void* argument)
{
    static const uint8_t fdsk[MC_FDSK_LENGTH] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                                 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
    (void)argument;
    atomic_store(&write_entered, 1);
    mc_write_fdsk(fdsk);
    atomic_store(&write_returned, 1);
    return NULL;
}

/* Starts the write on a thread of its own, with the server paused; whether it waits. */
static int a_write_waits(const knxnetip_sim_t* sim)
{
    pthread_t writer;
    if (knxnetip_sim_pause(sim) != 0 || pthread_create(&writer, NULL, write_fdsk, NULL) != 0)
        return 0;
    pthread_detach(writer);
    return host_wait_for(&write_entered, 1, 5000) && !atomic_load(&write_returned);
}

/* A group read whose response reaches the callback, which holds it; whether it does. */
static int a_callback_holds(int32_t ap)
{
    uint32_t key = 0;
    return tarvo_ap_register_telegram_callback(ap, hold_telegram, NULL, &key) == 0 &&
           tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP) == 0 && host_wait_for(&callback_entered, 1, 5000) &&
           !atomic_load(&callback_returned);
}

/* The child: a tunnel and a service port for module configuration, and a call that does not
   return; once it has waited a while, the report byte goes to the parent and the process ends.
   Returns only a failure before that, or 0 for the case that ends by return. */
static int end_inside_a_call(const exit_case_t* row, const knxnetip_sim_t* sim, int report)
{
    const struct timespec pause_time = {0, WAIT_BEFORE_EXIT_MS * 1000000L};
    char address[32];
    int32_t ap;
    int32_t sp;
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim->port);
    if (row->output != NULL)
        row->output();
    ap = tarvo_ap_create();
    if (ap < 1 || tarvo_ap_open_ip(ap, address) != 0)
        return SET_UP_FAILED;
    sp = tarvo_sp_create(ap);
    if (sp < 1 || mc_set_sp(sp) != 0 || mc_set_ind_addr(KNXNETIP_SIM_DEVICE_ADDRESS) != 0)
        return SET_UP_FAILED;
    if (!(row->inside == INSIDE_WRITE ? a_write_waits(sim) : a_callback_holds(ap)))
        return NOT_INSIDE;
    nanosleep(&pause_time, NULL);
    if (atomic_load(&write_returned) || atomic_load(&callback_returned))
        return RETURNED;
    if (write(report, "e", 1) != 1)
        return SET_UP_FAILED;
    if (!row->by_return)
        exit(0);
    return 0;
}

static void run_case(const exit_case_t* row)
{
    knxnetip_sim_t sim;
    int ends[2];
    pid_t pid;
    long ending;
    int status;
    int reported;
    fprintf(stderr, "case: %s\n", row->what);
    if (!CHECK(knxnetip_sim_start(&sim, "module") == 0) || !CHECK(pipe(ends) == 0))
    {
        knxnetip_sim_stop(&sim);
        return;
    }
    pid = fork();
    if (pid == 0)
    {
        close(ends[0]);
        exit(end_inside_a_call(row, &sim, ends[1]));
    }
    close(ends[1]);
    CHECK(pid > 0);
    reported = pid > 0 && host_report_came(ends[0], CHILD_LIMIT_MS);
    ending = knxnetip_sim_now_ms();
    status = pid > 0 ? host_wait_child(pid, CHILD_LIMIT_MS) : -1;
    CHECK(reported);
    CHECK_INT(status, 0);
    if (reported)
    {
        const long took = knxnetip_sim_now_ms() - ending;
        fprintf(stderr, "  the process ended %ld ms after its end began\n", took);
        CHECK(took <= EXIT_BOUND_MS);
    }
    close(ends[0]);
    /* Continued and ended: the tunnel the child left open goes with it. */
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
}

int main(void)
{
    size_t i;
    snprintf(log_file, sizeof log_file, "/tmp/tarvo-exit-inside-call-%ld.log", (long)getpid());
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        if (cases[i].output == NULL || !host_left_out_under_thread_sanitizer(cases[i].what))
            run_case(&cases[i]);
    unlink(log_file);
    return host_check_result();
}
