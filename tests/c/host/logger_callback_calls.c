/* A log callback that calls the library back on a line of an open, of a failed open, of a
   close and of a module read, against knxnetip-sim: the call that logged the line returns,
   and so does the callback's own call, which really ran. A call that hangs ends the program
   through its watchdog (SIGALRM) with the case's name. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* Every case together ends well within this, also under a sanitizer. */
#define WATCHDOG_SECONDS 90
/* How long a case waits for the callback's call to have run. */
#define INNER_WAIT_MS 10000

enum phase
{
    PHASE_OPEN,        /* tarvo_ap_open_ip that succeeds */
    PHASE_FAILED_OPEN, /* tarvo_ap_open_ip refused by the server, whose tunnels are all taken */
    PHASE_CLOSE,       /* tarvo_ap_close of an open tunnel */
    PHASE_MODULE_READ  /* mc_read_serial_number of the simulated module */
};

enum call
{
    CALL_IS_OPEN,
    CALL_CLOSE,
    CALL_READ_SERIAL_NUMBER
};

struct log_case
{
    const char* name;
    enum phase phase;
    const char* line; /* a part of the line on which the callback makes its call */
    enum call call;
};

static const struct log_case cases[] = {
    {"is_open on the open line", PHASE_OPEN, "open(127.0.0.1) ...", CALL_IS_OPEN},
    {"close on the open line", PHASE_OPEN, "open(127.0.0.1) ...", CALL_CLOSE},
    {"is_open on Open failed", PHASE_FAILED_OPEN, "Open failed", CALL_IS_OPEN},
    {"close on Open failed", PHASE_FAILED_OPEN, "Open failed", CALL_CLOSE},
    /* The server's DISCONNECT_RESPONSE as the socket layer dumps it. */
    {"is_open on DISCONNECT_RESPONSE", PHASE_CLOSE, "KNXNet/IP rx: 06 10 02 0A", CALL_IS_OPEN},
    {"close on DISCONNECT_RESPONSE", PHASE_CLOSE, "KNXNet/IP rx: 06 10 02 0A", CALL_CLOSE},
    /* A TUNNELLING_REQUEST of the read (its telegrams go out in them). Module configuration is
       one object per process whose operations do not overlap: this callback waits for the read
       to return first, which it cannot when it holds up the thread that logged the line. */
    {"read_serial_number in a module read", PHASE_MODULE_READ, "KNXNet/IP tx: 06 10 04 20", CALL_READ_SERIAL_NUMBER},
};

/* The code of the server's refusal (status 0x24): "Device can not open any more connections". */
#define NO_MORE_CONNECTIONS 0x1011

static const uint8_t module_serial_number[MC_SERIAL_NUMBER_LENGTH] = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};

static knxnetip_sim_t sim;
static char server[32];

/* The case the callback serves, and what its call did. */
static const struct log_case* _Atomic armed;
static int32_t target_ap;
static atomic_int inner_done;
static atomic_int outer_returned;
static atomic_int inner_result;
static uint8_t inner_serial_number[MC_SERIAL_NUMBER_LENGTH];

static volatile sig_atomic_t running_case = -1;

static void watchdog(int signal_number)
{
    static const char text[] = "logger_callback_calls: a call hung in the case: ";
    const int at = running_case;
    (void)signal_number;
    if (sim.pid > 0)
        kill(sim.pid, SIGTERM);
    if (write(STDERR_FILENO, text, sizeof text - 1) < 0 ||
        (at >= 0 && write(STDERR_FILENO, cases[at].name, strlen(cases[at].name)) < 0) ||
        write(STDERR_FILENO, "\n", 1) < 0)
        _exit(2);
    _exit(1);
}

static void call_back(uint8_t priority, const char* text)
{
    const struct log_case* served = atomic_load(&armed);
    int32_t result = -1;
    (void)priority;
    if (served == NULL || strstr(text, served->line) == NULL)
        return;
    /* Once per case. */
    if (!atomic_compare_exchange_strong(&armed, &served, NULL))
        return;
    switch (served->call)
    {
    case CALL_IS_OPEN:
        result = tarvo_ap_is_open(target_ap);
        break;
    case CALL_CLOSE:
        result = tarvo_ap_close(target_ap);
        break;
    case CALL_READ_SERIAL_NUMBER:
        host_wait_for(&outer_returned, 1, INNER_WAIT_MS);
        result = mc_read_serial_number(inner_serial_number);
        break;
    }
    atomic_store(&inner_result, result);
    atomic_store(&inner_done, 1);
}

static void arm(const struct log_case* served, int32_t ap)
{
    target_ap = ap;
    atomic_store(&inner_done, 0);
    atomic_store(&outer_returned, 0);
    atomic_store(&inner_result, -1);
    atomic_store(&armed, served);
}

/* Opens tunnels until the server refuses one (it has two, KnxNetIpSimulator), so that the next
   open is refused too; the access ports, at most `count`, go into aps. Their number. */
static int take_all_tunnels(int32_t* aps, int count)
{
    int taken;
    for (taken = 0; taken < count; ++taken)
    {
        aps[taken] = tarvo_ap_create();
        if (tarvo_ap_open_ip(aps[taken], server) != TARVO_OK)
            return taken + 1;
    }
    return taken;
}

static void run_case(const struct log_case* served)
{
    int32_t ap = tarvo_ap_create();
    int32_t taken[4];
    int32_t result;
    int count;
    int i;

    switch (served->phase)
    {
    case PHASE_OPEN:
        arm(served, ap);
        CHECK_INT(tarvo_ap_open_ip(ap, server), TARVO_OK);
        break;
    case PHASE_FAILED_OPEN:
        count = take_all_tunnels(taken, 4);
        arm(served, ap);
        CHECK_INT(tarvo_ap_open_ip(ap, server), NO_MORE_CONNECTIONS);
        for (i = 0; i < count; ++i)
            tarvo_ap_release(taken[i]);
        break;
    case PHASE_CLOSE:
        CHECK_INT(tarvo_ap_open_ip(ap, server), TARVO_OK);
        arm(served, ap);
        CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
        break;
    case PHASE_MODULE_READ: {
        uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH] = {0};
        int32_t sp;
        CHECK_INT(tarvo_ap_open_ip(ap, server), TARVO_OK);
        sp = tarvo_sp_create(ap);
        CHECK_INT(mc_set_sp(sp), TARVO_OK);
        CHECK_INT(mc_set_ind_addr(KNXNETIP_SIM_DEVICE_ADDRESS), TARVO_OK);
        arm(served, ap);
        CHECK_INT(mc_read_serial_number(serial_number), TARVO_OK);
        atomic_store(&outer_returned, 1);
        CHECK(memcmp(serial_number, module_serial_number, sizeof serial_number) == 0);
        if (CHECK(host_wait_for(&inner_done, 1, INNER_WAIT_MS)))
            CHECK(memcmp(inner_serial_number, module_serial_number, sizeof inner_serial_number) == 0);
        mc_remove_sp();
        tarvo_sp_release(sp);
        break;
    }
    }

    if (!CHECK(host_wait_for(&inner_done, 1, INNER_WAIT_MS)))
        fprintf(stderr, "  case '%s': the callback's call did not run\n", served->name);
    result = atomic_load(&inner_result);
    switch (served->call)
    {
    case CALL_IS_OPEN:
        CHECK(result == 0 || result == 1);
        break;
    case CALL_CLOSE:
    case CALL_READ_SERIAL_NUMBER:
        if (!CHECK_INT(result, TARVO_OK))
        {
            char text[256];
            tarvo_get_error_message(result, text, sizeof text);
            fprintf(stderr, "  case '%s': the callback's call gave %d: %s\n", served->name, (int)result, text);
        }
        break;
    }
    atomic_store(&armed, NULL);
    CHECK_INT(tarvo_ap_release(ap), 1);
}

int main(void)
{
    size_t i;
    signal(SIGALRM, watchdog);
    alarm(WATCHDOG_SECONDS);
    if (knxnetip_sim_start(&sim, "module") != 0)
    {
        knxnetip_sim_say_not_started();
        return 1;
    }
    snprintf(server, sizeof server, "127.0.0.1:%u", (unsigned int)sim.port);
    /* Debug level before the library's first line: the frame dumps are among the lines. */
    tarvo_logger_set_level(7);
    tarvo_logger_set_callback(call_back);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        running_case = (sig_atomic_t)i;
        run_case(&cases[i]);
    }
    running_case = -1;
    /* A set-up of another output delivers what is still queued first. */
    tarvo_logger_file_ex("/dev/null");
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    return host_check_result();
}
