/* A service port released on one thread while a read of an absent device runs on another,
   over a tunnel to the knxnetip-sim server: connection-oriented (the kernel waits for the
   device's T_ACK, which never comes) and connectionless (the service waits for the answer).
   The release cancels the read and waits for its end: it returns well within the read's
   time-out, and the read ends with 8195. Afterwards the access port serves a new service port.
   An alarm ends the program when a release or a read hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "knxnetip_sim.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define ABSENT_DEVICE 0x1177     /* 1.1.119: no simulated device holds it */
#define RESPONSE_TIMEOUT_MS 4000 /* connection-oriented, the send alone may wait 10 s */
#define RELEASE_BOUND_MS 2000    /* what the release may take */
#define WATCHDOG_SECONDS 60      /* then SIGALRM ends the program */

static knxnetip_sim_t sim;

/* One read of the serial-number property on its own thread. */
typedef struct property_read_t
{
    int32_t sp;
    atomic_int code; /* -1 while the read runs */
    uint8_t data[8];
    uint32_t length;
} property_read_t;

static void* read_property(void* argument)
{
    property_read_t* reading = argument;
    const int32_t code =
        tarvo_sp_prop_value_read(reading->sp, ABSENT_DEVICE, 0, 11, 1, 1, reading->data, &reading->length);
    atomic_store(&reading->code, code);
    return NULL;
}

/* Passes over what the server has written so far (bounded). */
static void drain_server_lines(void)
{
    char line[128];
    int lines;
    for (lines = 0; lines < 1000 && knxnetip_sim_read_line(&sim, line, sizeof line, 300) == 0; ++lines)
        ;
}

static void a_release_ends_the_read(int32_t ap)
{
    static const struct
    {
        const char* what;
        bool connection_oriented;
        int requests; /* TUNNELLING_REQUESTs until the read waits: T_Connect and data, or the request */
    } rows[] = {
        {"connection-oriented, the kernel waiting for the T_ACK", true, 2},
        {"connectionless, the service waiting for the answer", false, 1},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        property_read_t reading;
        pthread_t reader;
        long started;
        long took;
        int request;
        int sent = 1;
        memset(&reading, 0, sizeof reading);
        memset(reading.data, 0xEE, sizeof reading.data);
        reading.length = sizeof reading.data;
        atomic_store(&reading.code, -1);
        reading.sp = tarvo_sp_create(ap);
        CHECK(reading.sp > ap);
        CHECK_INT(tarvo_sp_set_response_timeout(reading.sp, RESPONSE_TIMEOUT_MS), TARVO_OK);
        CHECK_INT(tarvo_sp_set_co(reading.sp, rows[i].connection_oriented), TARVO_OK);
        drain_server_lines();
        if (!CHECK_INT(pthread_create(&reader, NULL, read_property, &reading), 0))
            continue;
        for (request = 0; request < rows[i].requests && sent; ++request)
            sent = knxnetip_sim_wait_for(&sim, "rx 0420", 5000);
        if (!CHECK(sent))
            fprintf(stderr, "  %s: the read sent nothing\n", rows[i].what);

        started = knxnetip_sim_now_ms();
        CHECK_INT(tarvo_sp_release(reading.sp), 1);
        took = knxnetip_sim_now_ms() - started;
        if (!CHECK(took < RELEASE_BOUND_MS))
            fprintf(stderr, "  %s: the release took %ld ms\n", rows[i].what, took);
        pthread_join(reader, NULL);
        if (!CHECK_INT(atomic_load(&reading.code), 8195))
            fprintf(stderr, "  %s: the read ended with %d\n", rows[i].what, atomic_load(&reading.code));
        CHECK_INT(reading.length, sizeof reading.data);
        CHECK(host_bytes_all(reading.data, sizeof reading.data, 0xEE));
        CHECK_INT(tarvo_sp_release(reading.sp), 0);
    }
}

static void the_access_port_serves_a_new_service_port(int32_t ap)
{
    uint8_t data[8];
    uint32_t length = sizeof data;
    const int32_t sp = tarvo_sp_create(ap);
    CHECK(sp > ap);
    CHECK_INT(tarvo_sp_set_co(sp, true), TARVO_OK);
    CHECK_INT(tarvo_sp_prop_value_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, data, &length), TARVO_OK);
    CHECK_INT(length, 6);
    CHECK_INT(tarvo_sp_release(sp), 1);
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
    {
        a_release_ends_the_read(ap);
        the_access_port_serves_a_new_service_port(ap);
    }
    CHECK_INT(tarvo_ap_release(ap), 1);
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    return host_check_result();
}
