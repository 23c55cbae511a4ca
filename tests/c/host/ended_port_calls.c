/* The service calls that come after the host has ended what they run on, over a tunnel to the
   knxnetip-sim server: a service port that read its device, then
   - its access port closed (tarvo_ap_close) or released (tarvo_ap_release): every later call
     of every kind on the service port (connection-oriented and connectionless reads and
     writes, mc_ functions with and without the identification) fails with 0x1002, "The port is
     not open", at once and every time, and records it once;
   - the service port itself released: every later call fails with 8, naming the handle.
   The calls are made three times in a row. Afterwards the access port, opened again (or made
   anew), serves a new service port. One server serves every row; a watchdog names a row that
   hangs. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"
#include "host_rounds.h"
#include "knxnetip_sim.h"

#include <stdbool.h>
#include <stdio.h>
#include <string.h>

#define ROUND_SECONDS 60 /* what one row may take */
#define CALL_BOUND_MS 200 /* a call that fails at once */
#define CODE_PORT_NOT_OPEN 0x1002

static knxnetip_sim_t sim;

enum ending
{
    CLOSE_ACCESS_PORT,
    RELEASE_ACCESS_PORT,
    RELEASE_SERVICE_PORT
};

static const uint8_t serial_number[MC_SERIAL_NUMBER_LENGTH] = {0x00, 0xC5, 0x0A, 0x03, 0x56, 0x78};

static int32_t read_property(int32_t sp)
{
    uint8_t data[8];
    uint32_t length = sizeof data;
    return tarvo_sp_prop_value_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, data, &length);
}

static int32_t write_property(int32_t sp)
{
    return tarvo_sp_prop_value_write(sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, serial_number,
                                     sizeof serial_number);
}

static int32_t read_descriptor(int32_t sp)
{
    uint16_t mask_version = 0;
    return tarvo_sp_device_descriptor_type0_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, &mask_version);
}

static int32_t read_memory(int32_t sp)
{
    uint8_t data[4];
    uint32_t length = sizeof data;
    return tarvo_sp_memory_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, KNXNETIP_SIM_MEMORY_ADDRESS, 4, data, &length);
}

static int32_t mc_on(int32_t sp)
{
    mc_set_sp(sp);
    return mc_set_ind_addr(KNXNETIP_SIM_DEVICE_ADDRESS);
}

static int32_t mc_read_serial(int32_t sp)
{
    uint8_t data[MC_SERIAL_NUMBER_LENGTH];
    mc_on(sp);
    return mc_read_serial_number(data);
}

static int32_t mc_write_serial(int32_t sp)
{
    mc_on(sp);
    return mc_write_serial_number(serial_number);
}

static int32_t mc_read_lock(int32_t sp)
{
    bool locked = false;
    mc_on(sp);
    return mc_read_fdsk_lock(&locked);
}

static const struct
{
    const char* what;
    bool connection_oriented;
    int32_t (*call)(int32_t sp);
} calls[] = {
    {"property read, connectionless", false, read_property},
    {"property read, connection-oriented", true, read_property},
    {"property write, connection-oriented", true, write_property},
    {"device descriptor read, connectionless", false, read_descriptor},
    {"memory read, connection-oriented", true, read_memory},
    {"mc_read_serial_number", false, mc_read_serial},
    {"mc_write_serial_number", false, mc_write_serial},
    {"mc_read_fdsk_lock (no identification)", false, mc_read_lock},
};

/* Opens the access port on the server; whether it opened. */
static bool open_access_port(int32_t ap)
{
    char address[32];
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    return CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK);
}

/* A new service port on the access port reads the device; whether it did. */
static bool a_new_service_port_reads(int32_t ap)
{
    const int32_t sp = tarvo_sp_create(ap);
    bool read;
    if (!CHECK(sp > 0))
        return false;
    CHECK_INT(tarvo_sp_set_co(sp, true), TARVO_OK);
    read = CHECK_INT(read_property(sp), TARVO_OK);
    CHECK_INT(tarvo_sp_release(sp), 1);
    return read;
}

static void every_later_call_fails_alike(void)
{
    static const struct
    {
        const char* what;
        enum ending ending;
    } rows[] = {
        {"access port closed", CLOSE_ACCESS_PORT},
        {"access port released", RELEASE_ACCESS_PORT},
        {"service port released", RELEASE_SERVICE_PORT},
    };
    size_t i;
    for (i = 0; i < sizeof rows / sizeof rows[0]; ++i)
    {
        const int failed_before = host_checks_failed;
        int32_t ap = tarvo_ap_create();
        int32_t sp;
        int32_t code;
        char text[64];
        size_t c;
        host_round_begin(rows[i].what, ROUND_SECONDS);
        fprintf(stderr, "%s\n", rows[i].what);
        if (!open_access_port(ap))
        {
            tarvo_ap_release(ap);
            host_round_end(rows[i].what, 0, failed_before);
            continue;
        }
        sp = tarvo_sp_create(ap);
        CHECK(sp > ap);
        CHECK_INT(tarvo_sp_set_co(sp, true), TARVO_OK);
        CHECK_INT(read_property(sp), TARVO_OK);

        switch (rows[i].ending)
        {
        case CLOSE_ACCESS_PORT:
            CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
            break;
        case RELEASE_ACCESS_PORT:
            CHECK_INT(tarvo_ap_release(ap), 1);
            break;
        case RELEASE_SERVICE_PORT:
            CHECK_INT(tarvo_sp_release(sp), 1);
            break;
        }
        if (rows[i].ending == RELEASE_SERVICE_PORT)
        {
            code = TARVO_ERROR_UNKNOWN_SERVICE_PORT;
            snprintf(text, sizeof text, "%s", unknown_handle_text("service-port", sp));
        }
        else
        {
            code = CODE_PORT_NOT_OPEN;
            snprintf(text, sizeof text, "The port is not open");
        }

        for (c = 0; c < sizeof calls / sizeof calls[0]; ++c)
        {
            int round;
            /* The setting fails too once the service port is released; not counted. */
            tarvo_sp_set_co(sp, calls[c].connection_oriented);
            for (round = 0; round < 3; ++round)
            {
                const int callbacks_before = callback_calls;
                const long started = knxnetip_sim_now_ms();
                const int32_t got = calls[c].call(sp);
                const long took = knxnetip_sim_now_ms() - started;
                if (!CHECK_INT(got, code))
                    fprintf(stderr, "  %s, call %d: %d \"%s\"\n", calls[c].what, round + 1, (int)got, text_of(got));
                if (!CHECK_STR(text_of(code), text))
                    fprintf(stderr, "  %s, call %d: recorded \"%s\"\n", calls[c].what, round + 1, text_of(code));
                if (!CHECK_INT(callback_calls - callbacks_before, 1))
                    fprintf(stderr, "  %s, call %d: the error callback ran %d times\n", calls[c].what, round + 1,
                            callback_calls - callbacks_before);
                if (!CHECK(took < CALL_BOUND_MS))
                    fprintf(stderr, "  %s, call %d took %ld ms\n", calls[c].what, round + 1, took);
            }
        }

        /* The port serves again: opened anew, or made anew after its release. */
        if (rows[i].ending != RELEASE_SERVICE_PORT)
            CHECK_INT(tarvo_sp_release(sp), 1);
        if (rows[i].ending == RELEASE_ACCESS_PORT)
            ap = tarvo_ap_create();
        if (rows[i].ending == RELEASE_SERVICE_PORT || open_access_port(ap))
            CHECK(a_new_service_port_reads(ap));
        CHECK_INT(tarvo_ap_release(ap), 1);
        host_round_end(rows[i].what, 0, failed_before);
    }
}

int main(void)
{
    if (host_rounds_begin(&sim) != 0)
        return 1;
    tarvo_register_error_callback(count_call, NULL);
    every_later_call_fails_alike();
    tarvo_register_error_callback(NULL, NULL);
    return host_rounds_end();
}
