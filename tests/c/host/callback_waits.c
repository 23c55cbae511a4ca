/* The waits around the callbacks as a C host meets them, on a mock port and over a tunnel to
   the knxnetip-sim server: an open or a close returns after its events reached the event
   callback, also when that callback asks the access port something meanwhile or releases it;
   a telegram callback that closes the port while the event callback removes that telegram
   callback, and two callbacks on the two notification workers that end each other, all
   return, and event 4 still comes. Every case runs ROUNDS times on a new handle; a watchdog
   ends the program when a round hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"

#include "host_check.h"
#include "host_rounds.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <signal.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define ROUNDS 3
#define MAX_EVENTS 32
/* A round that has not ended by then hangs. */
#define ROUND_SECONDS 30
/* A callback that meets the other one waits at most this long for it. */
#define MEET_MS 2000
/* The host waits at most this long for what the callbacks do. */
#define SETTLE_MS 5000
/* Not yet done. */
#define PENDING (-100)

static knxnetip_sim_t sim;

/* What the callbacks of one round saw and did. */
static atomic_int event_count;
static atomic_uint events[MAX_EVENTS];  /* the life-cycle events 1 to 4, in order */
static atomic_int is_open_at[MAX_EVENTS]; /* what tarvo_ap_is_open gave the callback at each */
static atomic_int handle;               /* the round's access port */
static atomic_uint telegram_key;        /* the telegram callback's key, 0 before it is registered */
static atomic_int telegram_in;          /* the telegram callback is inside its ending call */
static atomic_int other_in;             /* the event callback or the trace function is */
static atomic_int telegram_result;      /* the result of the telegram callback's call */
static atomic_int other_result;         /* the result of the other callback's call */
static atomic_int events_at_return;     /* events seen when the telegram callback's close returned */
static atomic_flag telegram_acted;
static atomic_flag other_acted;

static void reset_round(int32_t ap)
{
    int i;
    atomic_store(&event_count, 0);
    for (i = 0; i < MAX_EVENTS; ++i)
    {
        atomic_store(&events[i], 0);
        atomic_store(&is_open_at[i], PENDING);
    }
    atomic_store(&handle, ap);
    atomic_store(&telegram_key, 0);
    atomic_store(&telegram_in, 0);
    atomic_store(&other_in, 0);
    atomic_store(&telegram_result, PENDING);
    atomic_store(&other_result, PENDING);
    atomic_store(&events_at_return, PENDING);
    atomic_flag_clear(&telegram_acted);
    atomic_flag_clear(&other_acted);
}

/* Says this side has come and waits, bounded, for the other: both callbacks are then inside
   their calls when each makes the call that ends the other. */
static void meet(atomic_int* mine, atomic_int* other)
{
    int i;
    atomic_store(mine, 1);
    for (i = 0; i < MEET_MS / 5 && !atomic_load(other); ++i)
        host_pause_ms(5);
}

/* Whether the flag is set within SETTLE_MS. */
static int done(atomic_int* result)
{
    int i;
    for (i = 0; i < SETTLE_MS / 5 && atomic_load(result) == PENDING; ++i)
        host_pause_ms(5);
    return atomic_load(result) != PENDING;
}

/* The index of the recorded event, -1 for one that is not a life-cycle event. */
static int record(uint32_t event)
{
    int at;
    if (event < 1 || event > 4)
        return -1;
    at = atomic_fetch_add(&event_count, 1);
    if (at >= MAX_EVENTS)
        return -1;
    atomic_store(&events[at], event);
    return at;
}

/* How often the event was recorded from the index on. */
static int count_from(int from, uint32_t event)
{
    int found = 0;
    int i;
    const int count = atomic_load(&event_count);
    for (i = from; i < count && i < MAX_EVENTS; ++i)
        found += atomic_load(&events[i]) == event;
    return found;
}

/* The index of the first event 1 from the index on, the count when there is none. */
static int first_opening_from(int from)
{
    int i;
    const int count = atomic_load(&event_count);
    for (i = from; i < count && i < MAX_EVENTS; ++i)
        if (atomic_load(&events[i]) == 1)
            return i;
    return count;
}

static uint32_t last_event(void)
{
    const int count = atomic_load(&event_count);
    return count > 0 && count <= MAX_EVENTS ? atomic_load(&events[count - 1]) : 0;
}

static void print_events(const char* when)
{
    int i;
    const int count = atomic_load(&event_count);
    fprintf(stderr, "  events %s:", when);
    for (i = 0; i < count && i < MAX_EVENTS; ++i)
        fprintf(stderr, " %u", atomic_load(&events[i]));
    fprintf(stderr, "\n");
}

/* The remote device's answer to a group read of the simulated group. */
static int is_the_response(const uint8_t* telegram, uint32_t length)
{
    uint16_t source = 0;
    return tarvo_ap_is_group_response(telegram, length) && tarvo_ap_get_src(telegram, length, &source) == TARVO_OK &&
           source == KNXNETIP_SIM_REMOTE_ADDRESS;
}

/* Event callbacks. */

static void on_event(int32_t ap, uint32_t event, void* user_data)
{
    (void)ap;
    (void)user_data;
    record(event);
}

static void release_on_opened(int32_t ap, uint32_t event, void* user_data)
{
    (void)user_data;
    if (record(event) >= 0 && event == 2 && !atomic_flag_test_and_set(&other_acted))
        atomic_store(&other_result, tarvo_ap_release(ap));
}

static void ask_whether_open(int32_t ap, uint32_t event, void* user_data)
{
    const int at = record(event);
    (void)user_data;
    if (at >= 0 && event >= 2)
        atomic_store(&is_open_at[at], tarvo_ap_is_open(ap));
}

static void remove_on_closing(int32_t ap, uint32_t event, void* user_data)
{
    (void)user_data;
    if (record(event) >= 0 && event == 3 && !atomic_flag_test_and_set(&other_acted))
        atomic_store(&other_result, tarvo_ap_remove_telegram_callback(ap, atomic_load(&telegram_key)));
}

/* On a telegram received (event 9) once the telegram callback is registered. */
static void remove_on_telegram_event(int32_t ap, uint32_t event, void* user_data)
{
    (void)user_data;
    record(event);
    if (event != 9 || atomic_load(&telegram_key) == 0 || atomic_flag_test_and_set(&other_acted))
        return;
    meet(&other_in, &telegram_in);
    atomic_store(&other_result, tarvo_ap_remove_telegram_callback(ap, atomic_load(&telegram_key)));
}

/* Packet-trace functions. */

static void remove_on_traced_response(const uint8_t* bytes, uint32_t length, int32_t direction, void* user_data)
{
    const int32_t ap = atomic_load(&handle);
    (void)user_data;
    if (direction != 0 || !is_the_response(bytes, length) || atomic_load(&telegram_key) == 0 ||
        atomic_flag_test_and_set(&other_acted))
        return;
    meet(&other_in, &telegram_in);
    atomic_store(&other_result, tarvo_ap_remove_telegram_callback(ap, atomic_load(&telegram_key)));
}

/* Telegram callbacks, each acting on the remote's response once. */

static int first_response(const uint8_t* telegram, uint32_t length)
{
    return is_the_response(telegram, length) && !atomic_flag_test_and_set(&telegram_acted);
}

static void close_on_response(const uint8_t* telegram, uint32_t length, void* user_data)
{
    (void)user_data;
    if (!first_response(telegram, length))
        return;
    atomic_store(&telegram_result, tarvo_ap_close(atomic_load(&handle)));
    atomic_store(&events_at_return, atomic_load(&event_count));
}

/* On the response, once: meets the other callback and ends it. */
static void end_the_other(const uint8_t* telegram, uint32_t length, int32_t (*end)(int32_t ap))
{
    if (!first_response(telegram, length))
        return;
    meet(&telegram_in, &other_in);
    atomic_store(&telegram_result, end(atomic_load(&handle)));
}

static int32_t end_trace(int32_t ap)
{
    return tarvo_ap_set_packet_trace_callback(ap, NULL, NULL);
}

static int32_t end_events(int32_t ap)
{
    return tarvo_set_event_callback(ap, NULL, NULL);
}

static void end_trace_on_response(const uint8_t* telegram, uint32_t length, void* user_data)
{
    (void)user_data;
    end_the_other(telegram, length, end_trace);
}

static void end_events_on_response(const uint8_t* telegram, uint32_t length, void* user_data)
{
    (void)user_data;
    end_the_other(telegram, length, end_events);
}

/* The cases. Each gets a new handle, and the kind of port to open on it. */

enum port_kind
{
    MOCK,
    TUNNEL
};

/* Events 2 of an open and 4 of a close: the mock port's own; a tunnel's port passes on those
   of its connection too. */
static const int opened_events[] = {1, 2};
static const int closed_events[] = {1, 2};

static int32_t open_port(int32_t ap, enum port_kind kind)
{
    char address[32];
    if (kind == MOCK)
        return tarvo_ap_open_mock(ap);
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    return tarvo_ap_open_ip(ap, address);
}

/* The open has returned: its events from the index on are all there, the last an event 2. */
static void check_open_events(enum port_kind kind, int from)
{
    const int ok = CHECK_INT(count_from(from, 2), opened_events[kind]) & CHECK_INT(last_event(), 2);
    if (!ok)
        print_events("when the open returned");
}

/* The close has returned after the events before the index: its own are all there, the first a
   3, the last a 4. */
static void check_close_events(enum port_kind kind, int from)
{
    const int ok = CHECK_INT(atomic_load(&events[from]), 3) & CHECK_INT(count_from(from, 4), closed_events[kind]) &
                   CHECK_INT(last_event(), 4);
    if (!ok)
        print_events("when the close returned");
}

/* Sets the event callback, opens and checks the open's events; the number of events then. */
static int open_with_events(int32_t ap, enum port_kind kind, tarvo_event_callback_t callback)
{
    CHECK_INT(tarvo_set_event_callback(ap, callback, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    check_open_events(kind, 0);
    return atomic_load(&event_count);
}

static void open_and_close_deliver_their_events(int32_t ap, enum port_kind kind)
{
    int opened = open_with_events(ap, kind, on_event);
    int reopened;
    /* Opened again: the events of the close, all before those of the new port. */
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    reopened = first_opening_from(opened);
    CHECK_INT(atomic_load(&events[opened]), 3);
    CHECK_INT(count_from(opened, 4), closed_events[kind]);
    CHECK_INT(count_from(reopened, 3) + count_from(reopened, 4), 0);
    check_open_events(kind, reopened);
    opened = atomic_load(&event_count);
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    check_close_events(kind, opened);
}

static void the_event_callback_asks_whether_the_port_is_open(int32_t ap, enum port_kind kind)
{
    const int opened = open_with_events(ap, kind, ask_whether_open);
    int i;
    for (i = 0; i < opened; ++i)
        if (atomic_load(&events[i]) == 2)
            CHECK_INT(atomic_load(&is_open_at[i]), 1);
    /* Closed from this thread while the callback asks again at 3 and 4. */
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    check_close_events(kind, opened);
    for (i = opened; i < atomic_load(&event_count) && i < MAX_EVENTS; ++i)
        CHECK_INT(atomic_load(&is_open_at[i]), 0);
}

static void the_event_callback_releases_the_handle_on_event_2(int32_t ap, enum port_kind kind)
{
    CHECK_INT(tarvo_set_event_callback(ap, release_on_opened, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    /* The release in the callback has run and returned. */
    CHECK_INT(atomic_load(&other_result), 1);
    CHECK_INT(tarvo_ap_is_open(ap), 0);
    CHECK_INT(tarvo_ap_release(ap), 0);
}

/* Registers the telegram callback and asks the remote device for its response. */
static void ask_for_a_response(int32_t ap, tarvo_telegram_callback_t callback)
{
    uint32_t key = 0;
    CHECK_INT(tarvo_ap_register_telegram_callback(ap, callback, NULL, &key), TARVO_OK);
    atomic_store(&telegram_key, key);
    CHECK_INT(tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP), TARVO_OK);
}

static void a_telegram_callback_closes_while_the_event_callback_removes_it(int32_t ap, enum port_kind kind)
{
    int at_return;
    CHECK_INT(tarvo_set_event_callback(ap, remove_on_closing, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    ask_for_a_response(ap, close_on_response);
    CHECK(done(&telegram_result));
    CHECK_INT(atomic_load(&telegram_result), TARVO_OK);
    CHECK_INT(atomic_load(&other_result), TARVO_OK);
    /* The close returned after event 4. */
    at_return = atomic_load(&events_at_return);
    CHECK(at_return > 0 && at_return <= MAX_EVENTS && atomic_load(&events[at_return - 1]) == 4);
    if (at_return <= 0 || at_return > MAX_EVENTS || atomic_load(&events[at_return - 1]) != 4)
        print_events("when the close in the telegram callback returned");
    CHECK_INT(tarvo_ap_is_open(ap), 0);
}

static void the_trace_function_and_a_telegram_callback_end_each_other(int32_t ap, enum port_kind kind)
{
    CHECK_INT(tarvo_ap_set_packet_trace_callback(ap, remove_on_traced_response, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    CHECK_INT(tarvo_ap_packet_trace_connect(ap), TARVO_OK);
    ask_for_a_response(ap, end_trace_on_response);
    CHECK(done(&telegram_result) && done(&other_result));
    CHECK_INT(atomic_load(&telegram_result), TARVO_OK);
    CHECK_INT(atomic_load(&other_result), TARVO_OK);
}

static void the_event_callback_and_a_telegram_callback_end_each_other(int32_t ap, enum port_kind kind)
{
    CHECK_INT(tarvo_set_event_callback(ap, remove_on_telegram_event, NULL), TARVO_OK);
    CHECK_INT(open_port(ap, kind), TARVO_OK);
    ask_for_a_response(ap, end_events_on_response);
    CHECK(done(&telegram_result) && done(&other_result));
    CHECK_INT(atomic_load(&telegram_result), TARVO_OK);
    CHECK_INT(atomic_load(&other_result), TARVO_OK);
}

static const struct
{
    const char* name;
    void (*run)(int32_t ap, enum port_kind kind);
    enum port_kind kind;
} cases[] = {
    {"open and close deliver their events (mock)", open_and_close_deliver_their_events, MOCK},
    {"open and close deliver their events (tunnel)", open_and_close_deliver_their_events, TUNNEL},
    {"the event callback asks whether the port is open (mock)", the_event_callback_asks_whether_the_port_is_open,
     MOCK},
    {"the event callback asks whether the port is open (tunnel)", the_event_callback_asks_whether_the_port_is_open,
     TUNNEL},
    {"the event callback releases the handle on event 2 (mock)", the_event_callback_releases_the_handle_on_event_2,
     MOCK},
    {"the event callback releases the handle on event 2 (tunnel)", the_event_callback_releases_the_handle_on_event_2,
     TUNNEL},
    {"a telegram callback closes while the event callback removes it",
     a_telegram_callback_closes_while_the_event_callback_removes_it, TUNNEL},
    {"the trace function and a telegram callback end each other",
     the_trace_function_and_a_telegram_callback_end_each_other, TUNNEL},
    {"the event callback and a telegram callback end each other",
     the_event_callback_and_a_telegram_callback_end_each_other, TUNNEL},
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
            const int32_t ap = tarvo_ap_create();
            CHECK(ap > 0);
            reset_round(ap);
            host_round_begin(cases[i].name, ROUND_SECONDS);
            cases[i].run(ap, cases[i].kind);
            tarvo_ap_release(ap);
            host_round_end(cases[i].name, round, failed);
        }
    }
    return host_rounds_end();
}
