/* A call that failed is made again right away, as a line station does, over a tunnel to
   knxnetip-sim's module at 1.1.10: the retry reaches the module, and succeeds now that the
   module answers again. Each case has a server and an access port of its own. The conditions
   under which the first call fails:
   - the module is off the bus (knxnetip-sim --absent); it is put back for the retry;
   - the server stops (SIGSTOP) at the call's first request; it goes on, and the call is made
     again at once (see below);
   - the access port is closed while the call waits for the absent module; the port is opened
     again with a new service port and the module put back;
   - the service port is released while the call waits at the stopped server; the server goes
     on and a new service port is made on the same access port.
   The calls: an mc_ read and an mc_ write, a connection-oriented and a connectionless
   tarvo_sp_ read. The first call fails with the code and text that the error translation gives
   for the condition, reported once.
   A continued server answers what it held back; an answer of the device to the given-up
   connection that comes while the retry's new connection is being opened ends that one, as the
   transport layer's state table orders. So the call made at once after the continue must be
   sent (the server is sent more TUNNELLING_REQUESTs than the first call and its end account
   for) and must not be refused unsent ("Rejected"): it succeeds, or fails as the late answers
   end its connection. The retry that must succeed waits until the continued server's traffic
   has ended, after the other conditions too.
   A module that does not acknowledge is waited for as long as connected data allows (10 s),
   so the program is slow; a watchdog ends it when a case hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"
#include "host_rounds.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MODULE_ADDRESS 0x110A  /* 1.1.10 */
#define MODULE_KEY 0x5AC3960Fu /* the module's authorisation key at level 1 */
#define SETTLE_MS 200          /* after its request, the first call is waiting */
#define QUIET_MS 300           /* without traffic, a continued server has answered what it held */
#define OPEN_QUIET_MS 100      /* without traffic, the server has written the open's lines */
#define CALL_BOUND_MS 15000    /* what one call may take: connected data waits 10 s */
#define ROUND_SECONDS 60       /* what one case may take before the watchdog ends the program */
#define PENDING (-100)

#define CODE_CANCELLED 8195
#define CODE_NO_RESPONSE 8196
#define CODE_PORT_NOT_OPEN 0x1002

static const uint8_t module_serial_number[6] = {0x00, 0xC5, 0x0A, 0x03, 0x12, 0x34};
static const uint8_t new_serial_number[6] = {0x00, 0xC5, 0x0A, 0x03, 0x56, 0x78};

enum condition
{
    DEVICE_ABSENT,        /* the module is off the bus, and put back for the retry */
    SERVER_STOPPED,       /* the server stops at the first request, and goes on for the retry */
    ACCESS_PORT_CLOSED,   /* closed while the call waits for the absent module */
    SERVICE_PORT_RELEASED /* released while the call waits at the stopped server */
};

/* One call under test on the service port; the buffer of a read gets what it read. */
typedef struct call_t
{
    const char* name;
    int (*run)(int32_t sp, uint8_t* data);
    bool reads;     /* the serial number, into data */
    bool connected; /* connection-oriented, the mc_ calls among them */
} call_t;

static int mc_read(int32_t sp, uint8_t* data)
{
    mc_set_sp(sp);
    return mc_read_serial_number(data);
}

static int mc_write(int32_t sp, uint8_t* data)
{
    (void)data;
    mc_set_sp(sp);
    return mc_write_serial_number(new_serial_number);
}

static int sp_read(int32_t sp, uint8_t* data, bool connection_oriented)
{
    uint32_t length = 6;
    int32_t code = tarvo_sp_set_co(sp, connection_oriented);
    if (code == TARVO_OK)
        code = tarvo_sp_prop_value_read(sp, MODULE_ADDRESS, 0, 11, 1, 1, data, &length);
    if (code == TARVO_OK && length != 6)
        return -1;
    return code;
}

static int sp_read_connection_oriented(int32_t sp, uint8_t* data)
{
    return sp_read(sp, data, true);
}

static int sp_read_connectionless(int32_t sp, uint8_t* data)
{
    return sp_read(sp, data, false);
}

static const call_t calls[] = {
    {"mc_read_serial_number", mc_read, true, true},
    {"mc_write_serial_number", mc_write, false, true},
    {"tarvo_sp_prop_value_read, connection-oriented", sp_read_connection_oriented, true, true},
    {"tarvo_sp_prop_value_read, connectionless", sp_read_connectionless, true, false},
};

/* The first call on a thread of its own. */
typedef struct first_call_t
{
    const call_t* call;
    int32_t sp;
    atomic_int code; /* PENDING while it runs */
    char text[256];  /* the text recorded for its code, read on its own thread */
    uint8_t data[6];
} first_call_t;

static void* run_first_call(void* argument)
{
    first_call_t* first = argument;
    const int code = first->call->run(first->sp, first->data);
    if (code != TARVO_OK)
        snprintf(first->text, sizeof first->text, "%s", text_of(code));
    atomic_store(&first->code, code);
    return NULL;
}

/* Opens the access port (made first when *ap is 0) on the server; whether it opened. */
static bool open_port(int32_t* ap, const knxnetip_sim_t* sim)
{
    char address[32];
    if (*ap == 0)
        *ap = tarvo_ap_create();
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim->port);
    return CHECK_INT(tarvo_ap_open_ip(*ap, address), TARVO_OK);
}

/* A service port on the access port; 0 when none was made. */
static int32_t service_port_on(int32_t ap)
{
    const int32_t sp = tarvo_sp_create(ap);
    return CHECK(sp > ap) ? sp : 0;
}

/* How the first call fails: its code and the text recorded for it. */
typedef struct failure_t
{
    int code;
    const char* text;
} failure_t;

/* A request to the absent module: the kernel's missing acknowledgement, or the missing answer. */
#define NO_ACKNOWLEDGEMENT "No confirm from device"
#define NO_ANSWER "No response from device"
/* A request to a stopped server: the interface's confirmation never comes. */
#define NO_CONFIRMATION "Exception: Layer: Link Layer Error: L_Data.con timeout"
#define PORT_CLOSED "The port is not open: The access port was closed while the operation waited"
#define CANCELLED "Operation canceled"
/* A new connection ended by the device's late answers to the given-up one. */
#define ENDED_BY_LATE_ANSWERS "Could not open transport layer connection.\nDevice rejected the connection."

/* The call made again right after the stopped server has gone on, on the service port of the
   first call: the server is sent more than the first call accounts for (connected: its
   T_Connect, the request the server stopped at and one telegram of its end, the T_Disconnect
   that gave the connection up or the acknowledgement of a late answer; connectionless: the
   request), and the call either succeeds or fails as the device's late answers to the first
   call's connection end the new one. */
static void retry_at_once(knxnetip_sim_t* sim, const call_t* call, int32_t sp)
{
    const int first_requests = call->connected ? 3 : 1;
    uint8_t data[6];
    long started;
    long took;
    int requests;
    int code;
    memset(data, 0xEE, sizeof data);
    callback_calls = 0;
    started = knxnetip_sim_now_ms();
    code = call->run(sp, data);
    took = knxnetip_sim_now_ms() - started;
    /* The TUNNELLING_REQUESTs the server is sent until its traffic has ended. */
    requests = knxnetip_sim_count_until_quiet(sim, "rx 0420", QUIET_MS);
    if (!CHECK(requests > first_requests))
        fprintf(stderr, "  the retry at once was not sent: %d TUNNELLING_REQUESTs in all\n", requests);
    if (code == TARVO_OK)
    {
        if (call->reads)
            CHECK(memcmp(data, module_serial_number, sizeof data) == 0);
        CHECK_INT(callback_calls, 0);
        return;
    }
    if (!CHECK(call->connected && code == TARVO_ERROR_LIBRARY && strcmp(text_of(code), ENDED_BY_LATE_ANSWERS) == 0))
        fprintf(stderr, "  the retry at once returned %d, \"%s\" after %ld ms\n", code, text_of(code), took);
    CHECK_INT(callback_calls, 1);
}

/* One case: the first call fails under the condition as `failure` says, then the retry right
   after it succeeds. */
static void retry_after_failure(knxnetip_sim_t* sim, const char* what, enum condition condition, const call_t* call,
                                const failure_t* failure)
{
    static const char* const absent_args[] = {"--device", "module", "--absent", NULL};
    static const char* const stopping_args[] = {"--device", "module", "--stop-at", "1", NULL};
    const bool stopping = condition == SERVER_STOPPED || condition == SERVICE_PORT_RELEASED;
    const int failed_before = host_checks_failed;
    char name[128];
    first_call_t first;
    pthread_t caller;
    int32_t ap = 0;
    int32_t sp;
    int32_t retry_sp;
    uint8_t data[6];
    long started;
    long took;
    int code;
    snprintf(name, sizeof name, "%s: %s", what, call->name);
    fprintf(stderr, "%s\n", name);
    host_round_begin(name, ROUND_SECONDS);
    if (!CHECK_INT(knxnetip_sim_start_with(sim, stopping ? stopping_args : absent_args), 0))
    {
        knxnetip_sim_say_not_started();
        host_round_end(name, 0, failed_before);
        return;
    }
    sp = open_port(&ap, sim) ? service_port_on(ap) : 0;
    memset(&first, 0, sizeof first);
    first.call = call;
    first.sp = sp;
    atomic_store(&first.code, PENDING);
    callback_calls = 0;
    last_code = 0;
    mc_set_ind_addr(MODULE_ADDRESS);
    mc_set_auth_key(MODULE_KEY);
    /* The server's requests are counted from the first call on. */
    if (condition == SERVER_STOPPED)
        knxnetip_sim_wait_for_quiet(sim, OPEN_QUIET_MS);
    if (sp == 0 || !CHECK_INT(pthread_create(&caller, NULL, run_first_call, &first), 0))
    {
        if (sp != 0)
            tarvo_sp_release(sp);
        tarvo_ap_release(ap);
        knxnetip_sim_stop(sim);
        host_round_end(name, 0, failed_before);
        return;
    }

    /* The first call fails; a close or release ends it while it waits. */
    started = knxnetip_sim_now_ms();
    if (condition == ACCESS_PORT_CLOSED || condition == SERVICE_PORT_RELEASED)
    {
        if (stopping)
            CHECK(knxnetip_sim_stopped(sim, 5000));
        else
            CHECK(knxnetip_sim_wait_for(sim, "rx 0420", 5000));
        host_pause_ms(SETTLE_MS);
        CHECK_INT(atomic_load(&first.code), PENDING);
        if (condition == ACCESS_PORT_CLOSED)
            CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
        else
            CHECK_INT(tarvo_sp_release(sp), 1);
    }
    pthread_join(caller, NULL);
    took = knxnetip_sim_now_ms() - started;
    code = atomic_load(&first.code);
    if (!CHECK_INT(code, failure->code) || !CHECK_STR(first.text, failure->text))
        fprintf(stderr, "  the first call returned %d, \"%s\"\n", code, first.text);
    CHECK_INT(callback_calls, 1);
    CHECK_INT(last_code, code);
    CHECK(took < CALL_BOUND_MS);

    /* What the condition took away comes back, and the call is made again. */
    retry_sp = sp;
    switch (condition)
    {
    case DEVICE_ABSENT:
        CHECK(knxnetip_sim_bring_device_back(sim, 2000));
        break;
    case SERVER_STOPPED:
        CHECK(knxnetip_sim_stopped(sim, 0));
        CHECK_INT(knxnetip_sim_continue(sim), 0);
        retry_at_once(sim, call, sp);
        break;
    case ACCESS_PORT_CLOSED:
        CHECK(knxnetip_sim_bring_device_back(sim, 2000));
        retry_sp = open_port(&ap, sim) ? service_port_on(ap) : 0;
        break;
    case SERVICE_PORT_RELEASED:
        CHECK_INT(knxnetip_sim_continue(sim), 0);
        knxnetip_sim_wait_for_quiet(sim, QUIET_MS);
        sp = 0;
        retry_sp = service_port_on(ap);
        break;
    }
    memset(data, 0xEE, sizeof data);
    started = knxnetip_sim_now_ms();
    code = retry_sp != 0 ? call->run(retry_sp, data) : PENDING;
    took = knxnetip_sim_now_ms() - started;
    if (!CHECK_INT(code, TARVO_OK))
        fprintf(stderr, "  the retry returned %d, \"%s\" after %ld ms\n", code, code > 0 ? text_of(code) : "", took);
    if (call->reads)
        CHECK(memcmp(data, module_serial_number, sizeof data) == 0);
    CHECK(took < CALL_BOUND_MS);

    mc_remove_sp();
    if (retry_sp != sp && retry_sp != 0)
        CHECK_INT(tarvo_sp_release(retry_sp), 1);
    if (sp != 0)
        CHECK_INT(tarvo_sp_release(sp), 1);
    CHECK_INT(tarvo_ap_release(ap), 1);
    CHECK_INT(knxnetip_sim_stop(sim), 0);
    host_round_end(name, 0, failed_before);
}

static void a_retry_right_after_a_failure_reaches_the_module(void)
{
    static const struct
    {
        const char* what;
        enum condition condition;
        failure_t connected;      /* of a connection-oriented call, the mc_ calls among them */
        failure_t connectionless; /* of the connectionless read */
    } conditions[] = {
        {"module absent", DEVICE_ABSENT, {TARVO_ERROR_LIBRARY, NO_ACKNOWLEDGEMENT}, {CODE_NO_RESPONSE, NO_ANSWER}},
        {"server stopped at the request", SERVER_STOPPED, {TARVO_ERROR_LIBRARY, NO_CONFIRMATION},
         {TARVO_ERROR_LIBRARY, NO_CONFIRMATION}},
        {"access port closed", ACCESS_PORT_CLOSED, {CODE_PORT_NOT_OPEN, PORT_CLOSED},
         {CODE_PORT_NOT_OPEN, PORT_CLOSED}},
        {"service port released", SERVICE_PORT_RELEASED, {CODE_CANCELLED, CANCELLED}, {CODE_CANCELLED, CANCELLED}},
    };
    static knxnetip_sim_t sim;
    size_t c;
    size_t k;
    host_rounds_watch(&sim);
    for (c = 0; c < sizeof conditions / sizeof conditions[0]; ++c)
        for (k = 0; k < sizeof calls / sizeof calls[0]; ++k)
            retry_after_failure(&sim, conditions[c].what, conditions[c].condition, &calls[k],
                                calls[k].connected ? &conditions[c].connected : &conditions[c].connectionless);
}

int main(void)
{
    if (getenv("TARVO_KNXNETIP_SIM") == NULL)
    {
        fprintf(stderr, "knxnetip-sim is not known (TARVO_KNXNETIP_SIM not set)\n");
        return 1;
    }
    tarvo_register_error_callback(count_call, NULL);
    a_retry_right_after_a_failure_reaches_the_module();
    tarvo_register_error_callback(NULL, NULL);
    mc_clear_auth_key();
    return host_check_result();
}
