/* A service read that waits, ended from another thread, over a tunnel to the knxnetip-sim
   server: by a release of its service port, a close of its access port or a release of the
   access port; while the server has stopped (SIGSTOP) at the read's request, so that nothing
   acknowledges or confirms it, or while the server answers and the addressed device is absent.
   The read is a property read, or an mc_ read whose identification of the module sends the
   request at which the server stops. Each row has a server and an access port of its own.
   - A service-port release cancels the read wherever it waits, the port's wait for the
     tunnel's acknowledgement and for the interface's L_Data.con included: the read fails with
     8195 within OPERATION_BOUND_MS and the release returns within RELEASE_BOUND_MS.
   - A close or a release of the access port ends the read within CLOSE_BOUND_MS with 0x1002
     (the port is not open); the close itself may wait for the stopped server's disconnection,
     so it runs on a thread of its own and the server goes on once the read has ended.
   The next call on the service port fails at once, with 8 after its release and with 0x1002
   after the access port's close or release. Afterwards, with the server going on, a new service
   port on the port opened again reads the device.
   An alarm ends the program when a call hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "knxnetip_sim.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define ABSENT_DEVICE 0x1177     /* 1.1.119: no simulated device holds it */
#define RESPONSE_TIMEOUT_MS 4000 /* far beyond every bound below */
#define OPERATION_BOUND_MS 300   /* from the release's start to the read's end */
#define RELEASE_BOUND_MS 2000    /* what the service-port release may take */
#define CLOSE_BOUND_MS 500       /* from the close's start to the read's end */
#define SETTLE_MS 200            /* after its request, the read is waiting */
#define WATCHDOG_SECONDS 200     /* then SIGALRM ends the program */
#define PENDING (-100)

#define CODE_CANCELLED 8195
#define CODE_PORT_NOT_OPEN 0x1002

enum stall
{
    SERVER_STOPPED, /* the server stops itself at the read's request */
    DEVICE_ABSENT   /* the server answers, nobody holds the address */
};

enum ending
{
    RELEASE_SERVICE_PORT,
    CLOSE_ACCESS_PORT,
    RELEASE_ACCESS_PORT
};

/* One read of the serial-number property on its own thread: through the service port, or
   as the module configuration reads it (mc_read_serial_number). */
typedef struct property_read_t
{
    int32_t sp;
    uint16_t device;
    bool module_read;
    atomic_int code; /* PENDING while the read runs */
    atomic_long ended_ms;
    uint8_t data[8];
    uint32_t length;
} property_read_t;

static void* read_property(void* argument)
{
    property_read_t* reading = argument;
    int32_t code;
    if (reading->module_read)
    {
        mc_set_sp(reading->sp);
        mc_set_ind_addr(reading->device);
        code = mc_read_serial_number(reading->data);
    }
    else
        code = tarvo_sp_prop_value_read(reading->sp, reading->device, 0, 11, 1, 1, reading->data, &reading->length);
    atomic_store(&reading->ended_ms, knxnetip_sim_now_ms());
    atomic_store(&reading->code, code);
    return NULL;
}

/* A close or release of the access port on its own thread. */
typedef struct port_ending_t
{
    int32_t ap;
    enum ending how;
    atomic_int result;
} port_ending_t;

static void* end_access_port(void* argument)
{
    port_ending_t* ending = argument;
    atomic_store(&ending->result, ending->how == CLOSE_ACCESS_PORT ? tarvo_ap_close(ending->ap)
                                                                   : tarvo_ap_release(ending->ap));
    return NULL;
}

static void pause_ms(long ms)
{
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&pause, NULL);
}

/* Opens the access port on the server; 0 when it failed. */
static int32_t open_access_port(const knxnetip_sim_t* sim)
{
    char address[32];
    const int32_t ap = tarvo_ap_create();
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim->port);
    if (!CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK))
    {
        tarvo_ap_release(ap);
        return 0;
    }
    return ap;
}

/* A new service port reads the device; the port is opened again first when `reopen`. */
static void a_new_service_port_reads(int32_t ap, const knxnetip_sim_t* sim, bool reopen, const char* what)
{
    char address[32];
    uint8_t data[8];
    uint32_t length = sizeof data;
    int32_t sp;
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim->port);
    if (reopen && !CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK))
        return;
    sp = tarvo_sp_create(ap);
    if (!CHECK(sp > ap))
        return;
    CHECK_INT(tarvo_sp_set_co(sp, true), TARVO_OK);
    if (!CHECK_INT(tarvo_sp_prop_value_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, data, &length), TARVO_OK))
        fprintf(stderr, "  %s: the read afterwards failed\n", what);
    CHECK_INT(length, 6);
    CHECK_INT(tarvo_sp_release(sp), 1);
}

static void an_ending_reaches_the_waiting_read(void)
{
    static const struct
    {
        const char* what;
        bool connection_oriented;
        bool module_read;
        enum stall stall;
        enum ending ending;
        int code;
        long bound_ms; /* from the ending's start to the read's end */
    } rows[] = {
        {"sp release, connection-oriented, server stopped", true, false, SERVER_STOPPED, RELEASE_SERVICE_PORT,
         CODE_CANCELLED, OPERATION_BOUND_MS},
        {"sp release, connectionless, server stopped", false, false, SERVER_STOPPED, RELEASE_SERVICE_PORT,
         CODE_CANCELLED, OPERATION_BOUND_MS},
        {"sp release, mc_ read, server stopped in the identification", true, true, SERVER_STOPPED,
         RELEASE_SERVICE_PORT, CODE_CANCELLED, OPERATION_BOUND_MS},
        {"ap close, connection-oriented, server stopped", true, false, SERVER_STOPPED, CLOSE_ACCESS_PORT,
         CODE_PORT_NOT_OPEN, CLOSE_BOUND_MS},
        {"ap close, connectionless, server stopped", false, false, SERVER_STOPPED, CLOSE_ACCESS_PORT,
         CODE_PORT_NOT_OPEN, CLOSE_BOUND_MS},
        {"ap close, connection-oriented, device absent", true, false, DEVICE_ABSENT, CLOSE_ACCESS_PORT,
         CODE_PORT_NOT_OPEN, CLOSE_BOUND_MS},
        {"ap close, connectionless, device absent", false, false, DEVICE_ABSENT, CLOSE_ACCESS_PORT, CODE_PORT_NOT_OPEN,
         CLOSE_BOUND_MS},
        {"ap release, connectionless, device absent", false, false, DEVICE_ABSENT, RELEASE_ACCESS_PORT,
         CODE_PORT_NOT_OPEN, CLOSE_BOUND_MS},
        {"ap release, connection-oriented, server stopped", true, false, SERVER_STOPPED, RELEASE_ACCESS_PORT,
         CODE_PORT_NOT_OPEN, CLOSE_BOUND_MS},
    };
    static const char* const stop_at_first[] = {"--stop-at", "1", NULL};
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        const char* what = rows[i].what;
        knxnetip_sim_t sim;
        property_read_t reading;
        port_ending_t ending;
        pthread_t reader;
        pthread_t ender;
        bool ender_started = false;
        long started;
        long took;
        int32_t ap;
        fprintf(stderr, "%s\n", what);
        if (!CHECK_INT(knxnetip_sim_start_with(&sim, rows[i].stall == SERVER_STOPPED ? stop_at_first : NULL), 0))
            continue;
        ap = open_access_port(&sim);
        if (ap == 0)
        {
            knxnetip_sim_stop(&sim);
            continue;
        }
        memset(&reading, 0, sizeof reading);
        memset(reading.data, 0xEE, sizeof reading.data);
        reading.length = sizeof reading.data;
        reading.device = rows[i].stall == SERVER_STOPPED ? KNXNETIP_SIM_DEVICE_ADDRESS : ABSENT_DEVICE;
        reading.module_read = rows[i].module_read;
        atomic_store(&reading.code, PENDING);
        reading.sp = tarvo_sp_create(ap);
        CHECK(reading.sp > ap);
        CHECK_INT(tarvo_sp_set_response_timeout(reading.sp, RESPONSE_TIMEOUT_MS), TARVO_OK);
        CHECK_INT(tarvo_sp_set_co(reading.sp, rows[i].connection_oriented), TARVO_OK);
        if (!CHECK_INT(pthread_create(&reader, NULL, read_property, &reading), 0))
        {
            tarvo_sp_release(reading.sp);
            tarvo_ap_release(ap);
            knxnetip_sim_stop(&sim);
            continue;
        }
        if (rows[i].stall == SERVER_STOPPED)
        {
            if (!CHECK(knxnetip_sim_stopped(&sim, 5000)))
                fprintf(stderr, "  %s: the server did not stop at the request\n", what);
        }
        else if (!CHECK(knxnetip_sim_wait_for(&sim, "rx 0420", 5000)))
            fprintf(stderr, "  %s: the read sent nothing\n", what);
        pause_ms(SETTLE_MS);
        CHECK_INT(atomic_load(&reading.code), PENDING);

        started = knxnetip_sim_now_ms();
        if (rows[i].ending == RELEASE_SERVICE_PORT)
        {
            CHECK_INT(tarvo_sp_release(reading.sp), 1);
            took = knxnetip_sim_now_ms() - started;
            if (!CHECK(took < RELEASE_BOUND_MS))
                fprintf(stderr, "  %s: the release took %ld ms\n", what, took);
        }
        else
        {
            ending.ap = ap;
            ending.how = rows[i].ending;
            atomic_store(&ending.result, PENDING);
            ender_started = CHECK_INT(pthread_create(&ender, NULL, end_access_port, &ending), 0);
        }
        pthread_join(reader, NULL);
        took = atomic_load(&reading.ended_ms) - started;
        if (!CHECK_INT(atomic_load(&reading.code), rows[i].code))
            fprintf(stderr, "  %s: the read ended with %d\n", what, atomic_load(&reading.code));
        if (!CHECK(took < rows[i].bound_ms))
            fprintf(stderr, "  %s: the read ended %ld ms after the ending began\n", what, took);
        CHECK_INT(reading.length, sizeof reading.data);
        CHECK(host_bytes_all(reading.data, sizeof reading.data, 0xEE));
        /* The next call on the service port fails at once: its access port is not open, or
           its handle is gone. */
        started = knxnetip_sim_now_ms();
        read_property(&reading);
        took = knxnetip_sim_now_ms() - started;
        if (!CHECK_INT(atomic_load(&reading.code),
                       rows[i].ending == RELEASE_SERVICE_PORT ? TARVO_ERROR_UNKNOWN_SERVICE_PORT : CODE_PORT_NOT_OPEN))
            fprintf(stderr, "  %s: the next read failed with %d\n", what, atomic_load(&reading.code));
        if (!CHECK(took < OPERATION_BOUND_MS))
            fprintf(stderr, "  %s: the next read took %ld ms\n", what, took);

        /* The server goes on; what waits for it ends. */
        if (rows[i].stall == SERVER_STOPPED)
            CHECK_INT(knxnetip_sim_continue(&sim), 0);
        if (ender_started)
        {
            pthread_join(ender, NULL);
            CHECK_INT(atomic_load(&ending.result), rows[i].ending == CLOSE_ACCESS_PORT ? TARVO_OK : 1);
        }
        if (rows[i].ending != RELEASE_SERVICE_PORT)
        {
            started = knxnetip_sim_now_ms();
            CHECK_INT(tarvo_sp_release(reading.sp), 1);
            took = knxnetip_sim_now_ms() - started;
            if (!CHECK(took < RELEASE_BOUND_MS))
                fprintf(stderr, "  %s: the release after the ending took %ld ms\n", what, took);
        }
        if (rows[i].ending == RELEASE_ACCESS_PORT)
        {
            ap = open_access_port(&sim);
            if (ap != 0)
                a_new_service_port_reads(ap, &sim, false, what);
        }
        else
        {
            if (rows[i].ending == RELEASE_SERVICE_PORT)
                CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
            a_new_service_port_reads(ap, &sim, true, what);
        }
        if (ap != 0)
            CHECK_INT(tarvo_ap_release(ap), 1);
        CHECK_INT(knxnetip_sim_stop(&sim), 0);
    }
}

int main(void)
{
    alarm(WATCHDOG_SECONDS);
    if (getenv("TARVO_KNXNETIP_SIM") == NULL)
    {
        fprintf(stderr, "knxnetip-sim is not known (TARVO_KNXNETIP_SIM not set)\n");
        return 1;
    }
    an_ending_reaches_the_waiting_read();
    return host_check_result();
}
