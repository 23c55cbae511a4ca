/* The mc_ functions report their first failure as itself, once, over a tunnel to knxnetip-sim's
   module at 1.1.10 with its authorisation key stored:
   - the server stops (SIGSTOP, by itself at a chosen request: --stop-at) in the identification
     of mc_write_serial_number, mc_write_auth_key or mc_write_fdsk, or at the first request
     after it: the call returns what the module's silence gives, the error callback runs once
     with that code, and the module is never called a device of another type;
   - the lock functions on a service port without a port fail with 8194, once;
   - the lock functions against an absent module (1.1.119) fail with the kernel's missing
     confirmation, once.
   A module that does not acknowledge is waited for as long as connected data allows, so the
   program is slow; an alarm ends it when a call hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"
#include "knxnetip_sim.h"

#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define MODULE_ADDRESS 0x110A     /* 1.1.10 */
#define ABSENT_ADDRESS 0x1177     /* 1.1.119: no simulated device holds it */
#define MODULE_KEY 0x5AC3960Fu    /* the module's authorisation key at level 1 */
#define CALL_BOUND_MS 15000       /* what one call may take: connected data waits 10 s */
#define WATCHDOG_SECONDS 200      /* then SIGALRM ends the program */

/* What a request to a stopped server ends with: the interface's confirmation never comes, or,
   when the kernel's wait for the module's acknowledgement ends first, that one. */
static const char* const stopped_server[] = {"Exception: Layer: Link Layer Error: L_Data.con timeout",
                                             "No confirm from device", NULL};
/* What a request to an absent module ends with. */
static const char* const absent_module[] = {"No confirm from device", NULL};
static const char* const no_port[] = {"Service port not set", NULL};

static const uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH] = {0x00, 0xC5, 0x0A, 0x03, 0x56, 0x78};
static const uint8_t fdsk[MC_FDSK_LENGTH] = {0x3E, 0x91, 0x0C, 0x5E, 0xB2, 0x48, 0xD6, 0x2F,
                                              0x83, 0x6B, 0xE9, 0x14, 0xC7, 0x7D, 0xA0, 0x51};
static const uint8_t lock_octets[MC_FDSK_LOCK_LENGTH] = {0x9D, 0x04, 0xE7, 0xB2, 0xA5, 0x1C, 0x3F, 0x68,
                                                         0x80, 0xD9, 0xE2, 0x17, 0x4B, 0xA6, 0xC5, 0x3E};

static int write_serial_number(void)
{
    return mc_write_serial_number(serial_number);
}

static int write_auth_key(void)
{
    return mc_write_auth_key(MODULE_KEY);
}

static int write_fdsk(void)
{
    return mc_write_fdsk(fdsk);
}

static int read_fdsk_lock(void)
{
    bool locked = true;
    const int code = mc_read_fdsk_lock(&locked);
    CHECK(locked); /* not written by a failure */
    return code;
}

static int lock_fdsk(void)
{
    return mc_lock_fdsk(lock_octets);
}

typedef struct call_t
{
    const char* name;
    int (*call)(void);
} call_t;

/* Nonzero when text is one of texts (NULL-terminated). */
static int one_of(const char* text, const char* const* texts)
{
    for (; *texts != NULL; ++texts)
        if (strcmp(text, *texts) == 0)
            return 1;
    return 0;
}

/* Calls f once with the error callback counting: it must fail with code and one of the texts
   recorded for it, the callback called exactly once with that code, within the bound. */
static void expect_first_failure(const char* what, int (*f)(void), int code, const char* const* texts)
{
    const long started = knxnetip_sim_now_ms();
    int returned;
    long took;
    int passed = 1;
    callback_calls = 0;
    last_code = 0;
    returned = f();
    took = knxnetip_sim_now_ms() - started;
    passed &= CHECK_INT(returned, code);
    passed &= CHECK_INT(callback_calls, 1);
    passed &= CHECK_INT(last_code, code);
    passed &= CHECK(one_of(text_of(code), texts));
    passed &= CHECK(took < CALL_BOUND_MS);
    if (!passed)
        fprintf(stderr, "  %s: returned %d, %d callback calls (last %d) in %ld ms, text \"%s\"\n", what, returned,
                callback_calls, (int)last_code, took, text_of(code));
}

/* A tunnel to a new server, a service port on it for the module configuration; 0 on success. */
static int connect_to(knxnetip_sim_t* sim, const char* const* args, int32_t* ap, int32_t* sp)
{
    char address[32];
    if (!CHECK_INT(knxnetip_sim_start_with(sim, args), 0))
        return -1;
    *ap = tarvo_ap_create();
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim->port);
    if (!CHECK_INT(tarvo_ap_open_ip(*ap, address), TARVO_OK))
        return -1;
    *sp = tarvo_sp_create(*ap);
    if (!CHECK(*sp > *ap))
        return -1;
    mc_set_sp(*sp);
    return 0;
}

static void disconnect_from(knxnetip_sim_t* sim, int32_t ap, int32_t sp)
{
    mc_remove_sp();
    tarvo_sp_release(sp);
    tarvo_ap_release(ap);
    CHECK_INT(knxnetip_sim_stop(sim), 0);
}

static void a_server_stopped_in_the_identification(void)
{
    /* The module's requests: 1 the descriptor, 2 and 3 the two elements of the identification
       property, 4 the first of the write itself (the authorisation). */
    static const struct
    {
        const char* stop_at;
        call_t call;
    } rows[] = {
        {"1", {"mc_write_serial_number, the descriptor", write_serial_number}},
        {"2", {"mc_write_serial_number, the first element", write_serial_number}},
        {"3", {"mc_write_serial_number, the second element", write_serial_number}},
        {"4", {"mc_write_serial_number, the authorisation", write_serial_number}},
        {"2", {"mc_write_auth_key, the first element", write_auth_key}},
        {"3", {"mc_write_fdsk, the second element", write_fdsk}},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        const char* const args[] = {"--device", "module", "--stop-at", rows[i].stop_at, NULL};
        knxnetip_sim_t sim;
        int32_t ap = 0;
        int32_t sp = 0;
        if (connect_to(&sim, args, &ap, &sp) == 0)
        {
            mc_set_ind_addr(MODULE_ADDRESS);
            mc_set_auth_key(MODULE_KEY);
            expect_first_failure(rows[i].call.name, rows[i].call.call, TARVO_ERROR_LIBRARY, stopped_server);
            if (!CHECK(knxnetip_sim_stopped(&sim, 0)))
                fprintf(stderr, "  %s: the server did not stop\n", rows[i].call.name);
            knxnetip_sim_continue(&sim);
            /* The traffic the continued server sets off ends before the service port goes: the
               service port's release stops the kernel's worker for a bounded time only. */
            knxnetip_sim_wait_for_quiet(&sim, 300);
        }
        disconnect_from(&sim, ap, sp);
    }
}

static void the_lock_functions_without_a_port(void)
{
    static const call_t calls[] = {{"mc_read_fdsk_lock", read_fdsk_lock}, {"mc_lock_fdsk", lock_fdsk}};
    const int32_t sp = tarvo_sp_create(0);
    size_t i;
    mc_set_sp(sp);
    mc_set_ind_addr(MODULE_ADDRESS);
    mc_set_auth_key(MODULE_KEY);
    for (i = 0; i < sizeof calls / sizeof calls[0]; ++i)
        expect_first_failure(calls[i].name, calls[i].call, 8194, no_port);
    mc_remove_sp();
    CHECK_INT(tarvo_sp_release(sp), 1);
}

static void the_lock_functions_against_an_absent_module(void)
{
    /* Each on a tunnel of its own, so that neither finds the other's transport connection. */
    static const call_t calls[] = {{"mc_read_fdsk_lock", read_fdsk_lock}, {"mc_lock_fdsk", lock_fdsk}};
    const char* const args[] = {"--device", "module", NULL};
    size_t i;
    for (i = 0; i < sizeof calls / sizeof calls[0]; ++i)
    {
        knxnetip_sim_t sim;
        int32_t ap = 0;
        int32_t sp = 0;
        if (connect_to(&sim, args, &ap, &sp) == 0)
        {
            mc_set_ind_addr(ABSENT_ADDRESS);
            mc_set_auth_key(MODULE_KEY);
            expect_first_failure(calls[i].name, calls[i].call, TARVO_ERROR_LIBRARY, absent_module);
        }
        disconnect_from(&sim, ap, sp);
    }
}

int main(void)
{
    alarm(WATCHDOG_SECONDS);
    tarvo_register_error_callback(count_call, NULL);
    the_lock_functions_without_a_port();
    the_lock_functions_against_an_absent_module();
    a_server_stopped_in_the_identification();
    tarvo_register_error_callback(NULL, NULL);
    mc_clear_auth_key();
    return host_check_result();
}
