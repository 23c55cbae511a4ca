/* An event callback that is busy for longer than a second on event 9 (a telegram received) of a
   tunnel to the knxnetip-sim server, sleeping or running service reads while the server
   answers, while a host thread closes, releases or reopens the access port: the call waits for
   the callback, and events 3 and 4 of the port have reached it when the call returns (a reopen's
   before the events of the new port). Every case runs ROUNDS times on a new handle; a watchdog
   ends the program when a round hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_events.h"
#include "host_rounds.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <signal.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define ROUNDS 2
/* A round that has not ended by then hangs. */
#define ROUND_SECONDS 40
/* Longer than a second: past the point where a wait for the callback used to give up. */
#define BUSY_MS 1500
/* The host waits at most this long for the callback to get busy. */
#define SETTLE_MS 5000
/* How often each of the events 1 to 4 comes in a tunnel's open or close: its connection's and the port's. */
#define CLOSED_EVENTS 2

static knxnetip_sim_t sim;

static host_events_t log_of_events;
static atomic_int handle;
static atomic_int service_port;
static atomic_int armed; /* the next event 9 makes the callback busy */
static atomic_int busy;  /* 1 while the callback is busy, 2 once it is done */
static atomic_int reads; /* the service reads that succeeded while it was busy */

static long now_ms(void)
{
    return knxnetip_sim_now_ms();
}

static void sleep_busily(void)
{
    host_pause_ms(BUSY_MS);
}

/* Service reads of the device one after the other while the server answers, for the busy time
   or until one fails (once the host has closed the port); the callback then stays busy for the
   rest of the time. */
static void read_busily(void)
{
    const long until = now_ms() + BUSY_MS;
    int i;
    for (i = 0; i < 1000 && now_ms() < until; ++i)
    {
        uint16_t mask = 0;
        if (tarvo_sp_device_descriptor_type0_read(atomic_load(&service_port), KNXNETIP_SIM_DEVICE_ADDRESS, &mask) !=
            TARVO_OK)
            break;
        atomic_fetch_add(&reads, 1);
    }
    if (now_ms() < until)
        host_pause_ms(until - now_ms());
}

static void (*busy_with)(void);

static void on_event(int32_t ap, uint32_t event, void* user_data)
{
    (void)ap;
    (void)user_data;
    host_events_record(&log_of_events, event);
    if (event != 9 || !atomic_exchange(&armed, 0))
        return;
    atomic_store(&busy, 1);
    busy_with();
    atomic_store(&busy, 2);
}

static int32_t open_tunnel(int32_t ap)
{
    char address[32];
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    return tarvo_ap_open_ip(ap, address);
}

enum action
{
    CLOSE,
    RELEASE,
    REOPEN
};

static void a_busy_event_callback_delays_the_call_and_gets_its_events(void (*busy_work)(void), enum action action)
{
    const int32_t ap = tarvo_ap_create();
    int from;
    int i;
    int32_t result;
    CHECK(ap > 0);
    host_events_reset(&log_of_events);
    atomic_store(&handle, ap);
    atomic_store(&armed, 0);
    atomic_store(&busy, 0);
    atomic_store(&reads, 0);
    busy_with = busy_work;
    CHECK_INT(tarvo_set_event_callback(ap, on_event, NULL), TARVO_OK);
    CHECK_INT(open_tunnel(ap), TARVO_OK);
    atomic_store(&service_port, tarvo_sp_create(ap));
    CHECK(atomic_load(&service_port) > 0);
    /* The remote device's response to a group read is the telegram of the event 9. */
    atomic_store(&armed, 1);
    CHECK_INT(tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP), TARVO_OK);
    for (i = 0; i < SETTLE_MS && (atomic_load(&busy) == 0 || (busy_work == read_busily && atomic_load(&reads) == 0));
         ++i)
        host_pause_ms(1);
    CHECK_INT(atomic_load(&busy), 1);
    from = atomic_load(&log_of_events.count);
    switch (action)
    {
    case CLOSE:
        result = tarvo_ap_close(ap);
        CHECK_INT(result, TARVO_OK);
        break;
    case RELEASE:
        result = tarvo_ap_release(ap);
        CHECK_INT(result, 1);
        break;
    case REOPEN:
        result = open_tunnel(ap);
        CHECK_INT(result, TARVO_OK);
        break;
    }
    /* The call waited for the callback, and for the close's events behind it. */
    CHECK_INT(atomic_load(&busy), 2);
    if (!(CHECK_INT(host_events_count_from(&log_of_events, from, 3), CLOSED_EVENTS) &
          CHECK_INT(host_events_count_from(&log_of_events, from, 4), CLOSED_EVENTS)))
        host_events_print(&log_of_events, "when the call returned");
    if (action == REOPEN)
    {
        /* The old port's events come before the new port's: after its last event 4 come the
           new port's events 1 and 2, all of them. */
        int after = atomic_load(&log_of_events.count);
        while (after > from && atomic_load(&log_of_events.events[after - 1]) != 4)
            --after;
        if (!(CHECK_INT(host_events_count_from(&log_of_events, after, 1), CLOSED_EVENTS) &
              CHECK_INT(host_events_count_from(&log_of_events, after, 2), CLOSED_EVENTS)))
            host_events_print(&log_of_events, "when the reopen returned");
        CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    }
    tarvo_sp_release(atomic_load(&service_port));
    tarvo_ap_release(ap);
}

static void sleeps_while_closed(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(sleep_busily, CLOSE);
}

static void sleeps_while_released(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(sleep_busily, RELEASE);
}

static void sleeps_while_reopened(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(sleep_busily, REOPEN);
}

static void reads_while_closed(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(read_busily, CLOSE);
}

static void reads_while_released(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(read_busily, RELEASE);
}

static void reads_while_reopened(void)
{
    a_busy_event_callback_delays_the_call_and_gets_its_events(read_busily, REOPEN);
}

static const struct
{
    const char* name;
    void (*run)(void);
} cases[] = {
    {"the event callback sleeps on event 9 while the host closes", sleeps_while_closed},
    {"the event callback sleeps on event 9 while the host releases", sleeps_while_released},
    {"the event callback sleeps on event 9 while the host reopens", sleeps_while_reopened},
    {"the event callback reads on event 9 while the host closes", reads_while_closed},
    {"the event callback reads on event 9 while the host releases", reads_while_released},
    {"the event callback reads on event 9 while the host reopens", reads_while_reopened},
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
            cases[i].run();
            host_round_end(cases[i].name, round, failed);
        }
    }
    return host_rounds_end();
}
