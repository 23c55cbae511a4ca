/* The events of two access ports whose event callbacks close, release or reopen each other's
   access port on event 2, on mock ports and over tunnels to the knxnetip-sim server: both calls
   return, nothing hangs, and each port's event callback gets events 3 and 4. And the events of
   an open reach the event callback once the access port holds the port being opened: a service
   port created at each event 2 of an open and of a reopen binds to the new port, its read
   works, and tarvo_ap_is_open and tarvo_ap_m_prop_read agree. Every case runs ROUNDS times on
   new handles; a watchdog ends the program when a round hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_events.h"
#include "host_rounds.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define ROUNDS 3
/* A round that has not ended by then hangs. */
#define ROUND_SECONDS 30
/* A callback waits at most this long for the other one to come. */
#define MEET_MS 2000
/* The host waits at most this long for what the callbacks do. */
#define SETTLE_MS 5000
/* Not yet done. */
#define PENDING (-100)
/* The event 2s of one open of a tunnel: its connection's and the port's. */
#define MAX_OPENED 4

static knxnetip_sim_t sim;

enum port_kind
{
    MOCK,
    TUNNEL
};

/* Events 2 of an open and 4 of a close: the mock port's own; a tunnel's port passes on those of
   its connection too. */
static const int per_open[] = {1, 2};

static int32_t open_port(int32_t ap, enum port_kind kind)
{
    char address[32];
    if (kind == MOCK)
        return tarvo_ap_open_mock(ap);
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    return tarvo_ap_open_ip(ap, address);
}

/* Whether the result is set within SETTLE_MS. */
static int done(atomic_int* result)
{
    int i;
    for (i = 0; i < SETTLE_MS && atomic_load(result) == PENDING; ++i)
        host_pause_ms(1);
    return atomic_load(result) != PENDING;
}

/* Two access ports whose callbacks act on each other. */

enum action
{
    CLOSE,
    RELEASE,
    REOPEN
};

static struct
{
    enum port_kind kind;
    enum action action;
    atomic_int handles[2];
    host_events_t logs[2];
    atomic_int inside;     /* callbacks that have come to act */
    atomic_int results[2]; /* what each callback's call gave */
    atomic_flag acted[2];
} pair;

static int32_t act(int32_t ap)
{
    switch (pair.action)
    {
    case CLOSE:
        return tarvo_ap_close(ap);
    case RELEASE:
        return tarvo_ap_release(ap);
    case REOPEN:
        return open_port(ap, pair.kind);
    }
    return PENDING;
}

/* The user data is the index of the callback's own access port. */
static void act_on_the_other(int32_t ap, uint32_t event, void* user_data)
{
    const int mine = (int)(intptr_t)user_data;
    int i;
    (void)ap;
    host_events_record(&pair.logs[mine], event);
    if (event != 2 || atomic_flag_test_and_set(&pair.acted[mine]))
        return;
    /* Both callbacks are inside their event 2 when each acts on the other. */
    atomic_fetch_add(&pair.inside, 1);
    for (i = 0; i < MEET_MS && atomic_load(&pair.inside) < 2; ++i)
        host_pause_ms(1);
    atomic_store(&pair.results[mine], act(atomic_load(&pair.handles[1 - mine])));
}

/* The checks are the main thread's: the second open's result is checked once it has joined. */
static atomic_int second_opened;

static void* open_second(void* unused)
{
    (void)unused;
    atomic_store(&second_opened, open_port(atomic_load(&pair.handles[1]), pair.kind));
    return NULL;
}

static void the_event_callbacks_act_on_each_other(enum port_kind kind, enum action action)
{
    static const int32_t expected[] = {TARVO_OK, 1, TARVO_OK};
    pthread_t second;
    int i;
    pair.kind = kind;
    pair.action = action;
    atomic_store(&pair.inside, 0);
    for (i = 0; i < 2; ++i)
    {
        const int32_t ap = tarvo_ap_create();
        CHECK(ap > 0);
        atomic_store(&pair.handles[i], ap);
        host_events_reset(&pair.logs[i]);
        atomic_store(&pair.results[i], PENDING);
        atomic_flag_clear(&pair.acted[i]);
        CHECK_INT(tarvo_set_event_callback(ap, act_on_the_other, (void*)(intptr_t)i), TARVO_OK);
    }
    atomic_store(&second_opened, PENDING);
    CHECK_INT(pthread_create(&second, NULL, open_second, NULL), 0);
    CHECK_INT(open_port(atomic_load(&pair.handles[0]), kind), TARVO_OK);
    pthread_join(second, NULL);
    CHECK_INT(atomic_load(&second_opened), TARVO_OK);
    for (i = 0; i < 2; ++i)
    {
        CHECK(done(&pair.results[i]));
        CHECK_INT(atomic_load(&pair.results[i]), expected[action]);
        /* The port the other callback closed delivered its close, whichever call waited. */
        if (!CHECK(host_events_wait_for(&pair.logs[i], 0, 3, 1, SETTLE_MS)) ||
            !CHECK(host_events_wait_for(&pair.logs[i], 0, 4, per_open[kind], SETTLE_MS)))
            host_events_print(&pair.logs[i], i == 0 ? "of the first port" : "of the second port");
        if (action == REOPEN)
            CHECK(host_events_wait_for(&pair.logs[i], 0, 2, 2 * per_open[kind], SETTLE_MS));
    }
    for (i = 0; i < 2; ++i)
        tarvo_ap_release(atomic_load(&pair.handles[i]));
}

static void close_each_other(enum port_kind kind)
{
    the_event_callbacks_act_on_each_other(kind, CLOSE);
}

static void release_each_other(enum port_kind kind)
{
    the_event_callbacks_act_on_each_other(kind, RELEASE);
}

static void reopen_each_other(enum port_kind kind)
{
    the_event_callbacks_act_on_each_other(kind, REOPEN);
}

/* A service port at every event 2 of an open. */

static struct
{
    atomic_int count;
    atomic_int created[MAX_OPENED]; /* tarvo_sp_create gave a handle */
    atomic_int read[MAX_OPENED];    /* the device descriptor read */
    atomic_int mask[MAX_OPENED];
    atomic_int is_open[MAX_OPENED];
    atomic_int prop_read[MAX_OPENED]; /* tarvo_ap_m_prop_read of the interface */
} opened;

static void reset_opened(void)
{
    int i;
    atomic_store(&opened.count, 0);
    for (i = 0; i < MAX_OPENED; ++i)
    {
        atomic_store(&opened.created[i], PENDING);
        atomic_store(&opened.read[i], PENDING);
        atomic_store(&opened.mask[i], 0);
        atomic_store(&opened.is_open[i], PENDING);
        atomic_store(&opened.prop_read[i], PENDING);
    }
}

static void serve_on_opened(int32_t ap, uint32_t event, void* user_data)
{
    uint8_t data[8];
    uint32_t length = sizeof data;
    uint16_t mask = 0;
    int32_t sp;
    int at;
    (void)user_data;
    if (event != 2)
        return;
    at = atomic_fetch_add(&opened.count, 1);
    if (at >= MAX_OPENED)
        return;
    sp = tarvo_sp_create(ap);
    atomic_store(&opened.created[at], sp > 0);
    atomic_store(&opened.is_open[at], tarvo_ap_is_open(ap));
    atomic_store(&opened.prop_read[at], tarvo_ap_m_prop_read(ap, 0, 1, 56, 1, 1, data, &length));
    if (sp > 0)
    {
        atomic_store(&opened.read[at], tarvo_sp_device_descriptor_type0_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, &mask));
        atomic_store(&opened.mask[at], mask);
        tarvo_sp_release(sp);
    }
}

static void check_opened(int from, const char* what)
{
    int i;
    const int count = atomic_load(&opened.count);
    CHECK_INT(count - from, per_open[TUNNEL]);
    for (i = from; i < count && i < MAX_OPENED; ++i)
    {
        const int ok = CHECK_INT(atomic_load(&opened.created[i]), 1) &
                       CHECK_INT(atomic_load(&opened.is_open[i]), 1) &
                       CHECK_INT(atomic_load(&opened.prop_read[i]), TARVO_OK) &
                       CHECK_INT(atomic_load(&opened.read[i]), TARVO_OK) & CHECK_INT(atomic_load(&opened.mask[i]), 0x0705);
        if (!ok)
            fprintf(stderr, "  at event 2 number %d of the %s\n", i - from + 1, what);
    }
}

static void service_ports_bind_to_the_port_being_opened(enum port_kind kind)
{
    const int32_t ap = tarvo_ap_create();
    int first;
    CHECK(ap > 0);
    reset_opened();
    CHECK_INT(tarvo_set_event_callback(ap, serve_on_opened, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    check_opened(0, "open");
    first = atomic_load(&opened.count);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    check_opened(first, "reopen");
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    tarvo_ap_release(ap);
}

static const struct
{
    const char* name;
    void (*run)(enum port_kind kind);
    enum port_kind kind;
} cases[] = {
    {"two event callbacks close each other's port (mock)", close_each_other, MOCK},
    {"two event callbacks close each other's port (tunnel)", close_each_other, TUNNEL},
    {"two event callbacks release each other's handle (mock)", release_each_other, MOCK},
    {"two event callbacks release each other's handle (tunnel)", release_each_other, TUNNEL},
    {"two event callbacks reopen each other's port (mock)", reopen_each_other, MOCK},
    {"two event callbacks reopen each other's port (tunnel)", reopen_each_other, TUNNEL},
    {"service ports bind to the port being opened at each event 2 (tunnel)",
     service_ports_bind_to_the_port_being_opened, TUNNEL},
};

int main(void)
{
    size_t i;
    int round;
    if (host_rounds_begin(&sim) != 0)
        return 1;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        for (round = 0; round < ROUNDS; ++round)
        {
            const int failed = host_checks_failed;
            host_round_begin(cases[i].name, ROUND_SECONDS);
            cases[i].run(cases[i].kind);
            host_round_end(cases[i].name, round, failed);
        }
    }
    return host_rounds_end();
}
