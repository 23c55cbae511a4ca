/* A device-management call made inside a telegram callback, over a tunnel to the knxnetip-sim
   server: the host reads a group, the answer reaches the telegram callback on the notification
   worker of the port's layer chain, and that callback reads the device's serial number
   through a service port, connectionless and connection-oriented. The read gets the device's
   answer as it does from the event callback: it returns 0 with the 6 bytes, well within the
   response time-out, although the telegrams that answer it are handed over while the callback
   still runs. A watchdog ends the program when a call hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define WATCHDOG_SECONDS 60
#define CALLBACK_WAIT_MS 8000  /* how long the host waits for the callback's read */
#define READ_BOUND_MS 900      /* below the 1 s time-out that a lost answer would run into */
#define PENDING (-100)

static knxnetip_sim_t sim;

/* What the telegram callback of one row does and saw. */
typedef struct callback_read_t
{
    int32_t sp;
    atomic_flag acted; /* the first telegram starts the read; the others pass */
    atomic_int code;   /* PENDING until the read returned */
    atomic_int done;   /* 1 once the read returned */
    long took_ms;
    uint8_t data[8];
    uint32_t length;
} callback_read_t;

static void read_in_callback(const uint8_t* telegram, uint32_t length, void* user_data)
{
    callback_read_t* reading = user_data;
    long started;
    int32_t code;
    (void)telegram;
    (void)length;
    if (atomic_flag_test_and_set(&reading->acted))
        return;
    started = knxnetip_sim_now_ms();
    code = tarvo_sp_prop_value_read(reading->sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, reading->data,
                                    &reading->length);
    reading->took_ms = knxnetip_sim_now_ms() - started;
    atomic_store(&reading->code, code);
    atomic_store(&reading->done, 1);
}

static void a_read_inside_a_telegram_callback_gets_its_answer(int32_t ap)
{
    static const struct
    {
        const char* what;
        bool connection_oriented;
    } rows[] = {
        {"connectionless", false},
        {"connection-oriented", true},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        static callback_read_t reading;
        uint32_t key = 0;
        memset(&reading, 0, sizeof reading);
        atomic_flag_clear(&reading.acted);
        atomic_store(&reading.code, PENDING);
        atomic_store(&reading.done, 0);
        reading.length = sizeof reading.data;
        reading.sp = tarvo_sp_create(ap);
        CHECK(reading.sp > ap);
        CHECK_INT(tarvo_sp_set_co(reading.sp, rows[i].connection_oriented), TARVO_OK);
        CHECK_INT(tarvo_ap_register_telegram_callback(ap, read_in_callback, &reading, &key), TARVO_OK);
        CHECK_INT(tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP), TARVO_OK);
        if (!CHECK(host_wait_for(&reading.done, 1, CALLBACK_WAIT_MS)))
            fprintf(stderr, "  %s: the read in the callback did not return\n", rows[i].what);
        if (!CHECK_INT(atomic_load(&reading.code), TARVO_OK))
            fprintf(stderr, "  %s: the read ended with %d after %ld ms\n", rows[i].what, atomic_load(&reading.code),
                    reading.took_ms);
        CHECK_INT(reading.length, 6);
        if (!CHECK(reading.took_ms < READ_BOUND_MS))
            fprintf(stderr, "  %s: the read took %ld ms\n", rows[i].what, reading.took_ms);
        /* Removed outside the callback: once it returns, the callback runs nowhere. */
        CHECK_INT(tarvo_ap_remove_telegram_callback(ap, key), TARVO_OK);
        CHECK_INT(tarvo_sp_release(reading.sp), 1);
    }
}

int main(void)
{
    char address[32];
    int32_t ap;
    alarm(WATCHDOG_SECONDS);
    if (knxnetip_sim_start(&sim, NULL) != 0)
    {
        knxnetip_sim_say_not_started();
        return 1;
    }
    ap = tarvo_ap_create();
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    if (CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK))
        a_read_inside_a_telegram_callback_gets_its_answer(ap);
    CHECK_INT(tarvo_ap_release(ap), 1);
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    return host_check_result();
}
