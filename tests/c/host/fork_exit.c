/* A host that forks while the library runs: the parent has a log output and a tunnel to a
   knxnetip-sim server open, with or without a service port on it, and forks; the child ends at
   once, as a child whose exec failed does, with exit and not _exit. The library's threads,
   ports and log delivery are the parent's, so the child's end must do nothing of the library's:
   it ends within CHILD_BOUND_MS with its own status, the server sees no DISCONNECT_REQUEST (the
   parent's tunnel is its one connection), and the parent's tunnel (and service port) still
   work. At each case's end the parent releases its port, and the server must see that
   disconnect: the check for none above can see one.

   Under AddressSanitizer the child's leak check at exit is false: the child has none of the
   parent's threads, so their stacks go unscanned and what only they point to reads as leaked.
   There the child's end is cut short once the library's exit steps have run (end_child_here,
   which runs after them), with the status it exits with. ThreadSanitizer sleeps 1 s at every
   exit for threads still running (atexit_sleep_ms); this program sets that to 0, so that the
   bound is on the library's end. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_logger.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECK_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECK_AT_EXIT 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
const char* __tsan_default_options(void);
const char* __tsan_default_options(void)
{
    return "atexit_sleep_ms=0";
}
#endif

/* What a child's end may take: well below the 2 s for which the end of the process that set up
   the log callback waits for it. */
#define CHILD_BOUND_MS 1000
/* When a child that has not ended is killed. */
#define CHILD_LIMIT_MS 10000
/* How long the server's lines are read for a disconnect that must not come. */
#define NO_DISCONNECT_MS 300

/* How the child ends. */
typedef enum child_end_t
{
    EXIT_AT_ONCE,   /* exit(0) */
    EXEC_FAILS,     /* its exec of a program that is not there fails: exit(127) */
    GRANDCHILD_TOO, /* it forks a child that calls exit(0), waits for it, then exit(0) */
} child_end_t;

typedef struct fork_case_t
{
    const char* what;
    void (*output)(void); /* the parent's log output */
    int service_port;     /* the parent has a service port on its tunnel */
    child_end_t end;
    int status; /* the child's exit status */
} fork_case_t;

static char log_file[64];
static atomic_int lines;
static pid_t parent;
/* What the child (or its child) exits with. */
static volatile int child_status;

/* Registered before the library's first call, so it runs after the library's exit steps. */
static void end_child_here(void)
{
#ifdef LEAK_CHECK_AT_EXIT
    if (getpid() != parent)
        _exit(child_status);
#endif
}

static void exit_child(int status)
{
    child_status = status;
    exit(status);
}

static void count_line(uint8_t priority, const char* text)
{
    (void)priority;
    (void)text;
    atomic_fetch_add(&lines, 1);
}

static void callback_output(void)
{
    tarvo_logger_set_callback(count_line);
    tarvo_logger_set_level(7);
}

static void file_output(void)
{
    tarvo_logger_file_ex(log_file);
    tarvo_logger_set_level(7);
}

static const fork_case_t cases[] = {
    {"a log callback, a tunnel, the child calls exit(0)", callback_output, 0, EXIT_AT_ONCE, 0},
    {"a log callback, a tunnel, the child's exec fails and it calls exit(127)", callback_output, 0, EXEC_FAILS, 127},
    {"a log callback, a service port, the child calls exit(0)", callback_output, 1, EXIT_AT_ONCE, 0},
    {"a log callback, a service port, a child of the child calls exit(0), then the child", callback_output, 1,
     GRANDCHILD_TOO, 0},
    {"debug lines to a file, a tunnel, the child calls exit(0)", file_output, 0, EXIT_AT_ONCE, 0},
    {"debug lines to a file, a service port, the child's exec fails and it calls exit(127)", file_output, 1,
     EXEC_FAILS, 127},
};

/* The child: no function of the library, only what POSIX allows a child of a threaded process,
   and then exit, which POSIX does not allow it but hosts call all the same. */
static void end_child(child_end_t end)
{
    char* const argv[] = {"tarvo-fork-exit-no-program", NULL};
    pid_t grandchild;
    switch (end)
    {
    case EXIT_AT_ONCE:
        exit_child(0);
        break;
    case EXEC_FAILS:
        execv("/nonexistent/tarvo-fork-exit-no-program", argv);
        exit_child(127);
        break;
    case GRANDCHILD_TOO:
        grandchild = fork();
        if (grandchild == 0)
            exit_child(0);
        exit_child(host_wait_child(grandchild, CHILD_BOUND_MS) == 0 ? 0 : 1);
        break;
    }
    _exit(2);
}

/* The tunnel and the service port (sp > 0) still work: a group read and a descriptor read. */
static void parent_still_works(int32_t ap, int32_t sp)
{
    uint16_t mask = 0;
    CHECK_INT(tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP), 0);
    if (sp > 0)
        CHECK_INT(tarvo_sp_device_descriptor_type0_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, &mask), 0);
}

static void run_case(const fork_case_t* row)
{
    knxnetip_sim_t sim;
    char address[32];
    int32_t ap = -1;
    int32_t sp = -1;
    pid_t pid;
    long forked;
    int status;
    fprintf(stderr, "case: %s\n", row->what);
    if (!CHECK(knxnetip_sim_start(&sim, NULL) == 0))
    {
        knxnetip_sim_say_not_started();
        knxnetip_sim_stop(&sim);
        return;
    }
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    row->output();
    ap = tarvo_ap_create();
    if (!CHECK(ap > 0) || !CHECK_INT(tarvo_ap_open_ip(ap, address), 0))
    {
        tarvo_ap_release(ap);
        knxnetip_sim_stop(&sim);
        return;
    }
    if (row->service_port)
        CHECK((sp = tarvo_sp_create(ap)) > 0);
    /* The workers have run: a tunnel in use, not just opened. */
    parent_still_works(ap, sp);

    forked = knxnetip_sim_now_ms();
    pid = fork();
    if (pid == 0)
        end_child(row->end);
    CHECK(pid > 0);
    status = host_wait_child(pid, CHILD_LIMIT_MS);
    fprintf(stderr, "  the child ended %ld ms after the fork\n", knxnetip_sim_now_ms() - forked);
    CHECK_INT(status, row->status);
    CHECK(knxnetip_sim_now_ms() - forked <= CHILD_BOUND_MS);

    parent_still_works(ap, sp);
    CHECK(!knxnetip_sim_wait_for(&sim, "rx 0209", NO_DISCONNECT_MS));

    if (sp > 0)
        CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
    CHECK(knxnetip_sim_wait_for(&sim, "rx 0209", 3000));
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
}

int main(void)
{
    size_t i;
    parent = getpid();
    if (!CHECK(atexit(end_child_here) == 0))
        return host_check_result();
    snprintf(log_file, sizeof log_file, "/tmp/tarvo-fork-exit-%ld.log", (long)getpid());
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        run_case(&cases[i]);
    /* The callback had the parent's lines all along. */
    CHECK(atomic_load(&lines) > 0);
    tarvo_logger_console();
    unlink(log_file);
    return host_check_result();
}
