/* The KNXnet/IP road as a C host travels it, over 127.0.0.1 to the knxnetip-sim server: a
   tunnel opens with events 1 and 2, a group write goes out, a remote device's group response
   reaches the telegram callback and the receive queue, a group-object read gets its answer, a
   service port reads descriptor 0, a property and memory of the simulated device, and the
   server's description fills its record. The program returns from main with the tunnel and a
   service port open: the library ends the tunnel at exit, and the server must see its
   DISCONNECT_REQUEST (checked after the library's own end, below). */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"
#include "host_wait.h"
#include "knxnetip_sim.h"

#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static knxnetip_sim_t sim;

/* The events of the access port, in order (the port's notification worker writes them). */
static atomic_int event_count;
static atomic_uint events[64];

/* The last group response the telegram callback saw. */
static atomic_int responses;
static uint8_t response[64];
static atomic_uint response_length;

static void on_event(int32_t ap, uint32_t event, void* user_data)
{
    (void)ap;
    (void)user_data;
    const int at = atomic_fetch_add(&event_count, 1);
    if (at < 64)
        atomic_store(&events[at], event);
}

static void on_telegram(const uint8_t* telegram, uint32_t length, void* user_data)
{
    uint16_t source = 0;
    (void)user_data;
    if (!tarvo_ap_is_group_response(telegram, length) || tarvo_ap_get_src(telegram, length, &source) != TARVO_OK ||
        source != KNXNETIP_SIM_REMOTE_ADDRESS || length > sizeof response)
        return;
    memcpy(response, telegram, length);
    atomic_store(&response_length, length);
    atomic_fetch_add(&responses, 1);
}

/* Whether the event was seen within 3 s. */
static int saw_event(uint32_t event)
{
    int round;
    int i;
    for (round = 0; round < 300; ++round)
    {
        const int count = atomic_load(&event_count);
        for (i = 0; i < count && i < 64; ++i)
            if (atomic_load(&events[i]) == event)
                return 1;
        host_pause_ms(10);
    }
    return 0;
}

static int saw_response(void)
{
    int round;
    for (round = 0; round < 300 && atomic_load(&responses) == 0; ++round)
        host_pause_ms(10);
    return atomic_load(&responses) > 0;
}

/* The value of a group telegram; -1 when it has none. */
static int group_value(const uint8_t* telegram, uint32_t length)
{
    uint8_t value[4] = {0};
    uint32_t value_length = sizeof value;
    if (tarvo_ap_get_group_data(telegram, length, value, &value_length) != TARVO_OK || value_length != 1)
        return -1;
    return value[0];
}

/* Runs at exit after the library's own end (registered before its first call, so after the
   library's registries in the order of the ends): the tunnel the program left open is gone. */
static void the_server_saw_the_tunnel_end(void)
{
    CHECK(knxnetip_sim_wait_for(&sim, "rx 0209", 3000));
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    if (host_check_result() != 0)
        _exit(1);
}

static void the_tunnel_opens_with_its_events(int32_t ap)
{
    char address[32];
    snprintf(address, sizeof address, "127.0.0.1:%u", (unsigned int)sim.port);
    CHECK_INT(tarvo_set_event_callback(ap, on_event, NULL), TARVO_OK);
    CHECK_INT(tarvo_ap_open_ip(ap, address), TARVO_OK);
    CHECK_INT(tarvo_ap_is_open(ap), 1);
    CHECK(saw_event(1));
    CHECK(saw_event(2));
    CHECK_INT(atomic_load(&events[0]), 1);
}

static void group_traffic_goes_both_ways(int32_t ap)
{
    const uint8_t on = 1;
    uint8_t buffer[64];
    uint16_t source = 0;
    uint32_t key = 0;
    int32_t length = 0;
    int round;
    int found = 0;

    CHECK_INT(tarvo_ap_register_telegram_callback(ap, on_telegram, NULL, &key), TARVO_OK);
    CHECK_INT(tarvo_ap_enable_queue(ap, true), TARVO_OK);
    CHECK_INT(tarvo_ap_group_write(ap, 0x0A04, &on, 1), TARVO_OK);

    /* The remote device answers the read; its response comes to the callback and the queue. */
    CHECK_INT(tarvo_ap_group_read(ap, KNXNETIP_SIM_GROUP), TARVO_OK);
    CHECK(saw_response());
    CHECK_INT(group_value(response, atomic_load(&response_length)), KNXNETIP_SIM_GROUP_VALUE);
    for (round = 0; round < 8 && !found; ++round)
    {
        length = tarvo_ap_receive(ap, buffer, sizeof buffer, 2000);
        if (length <= 0)
            break;
        found = tarvo_ap_is_group_response(buffer, (uint32_t)length) &&
                tarvo_ap_get_src(buffer, (uint32_t)length, &source) == TARVO_OK &&
                source == KNXNETIP_SIM_REMOTE_ADDRESS;
    }
    CHECK(found);
    CHECK_INT(tarvo_ap_enable_queue(ap, false), TARVO_OK);

    length = tarvo_ap_read_group_object(ap, KNXNETIP_SIM_GROUP, buffer, sizeof buffer, 3000);
    CHECK(length > 0);
    if (length > 0)
    {
        CHECK(tarvo_ap_is_group_response(buffer, (uint32_t)length));
        CHECK_INT(group_value(buffer, (uint32_t)length), KNXNETIP_SIM_GROUP_VALUE);
    }
    CHECK_INT(tarvo_ap_remove_telegram_callback(ap, key), TARVO_OK);
}

static void a_service_port_reaches_the_device(int32_t ap)
{
    const uint8_t serial[6] = {0x00, 0xFA, 0x00, 0x00, 0x11, 0x0A};
    uint16_t mask = 0;
    uint8_t data[32];
    uint32_t length = sizeof data;
    const int32_t sp = tarvo_sp_create(ap);
    CHECK(sp >= 1);
    CHECK_INT(tarvo_sp_device_descriptor_type0_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, &mask), TARVO_OK);
    CHECK_INT(mask, 0x0705);
    CHECK_INT(tarvo_sp_prop_value_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, 0, 11, 1, 1, data, &length), TARVO_OK);
    CHECK_INT(length, 6);
    CHECK(memcmp(data, serial, sizeof serial) == 0);
    /* 12 octets: as many as one telegram carries at the default maximum APDU length. */
    length = sizeof data;
    CHECK_INT(tarvo_sp_memory_read(sp, KNXNETIP_SIM_DEVICE_ADDRESS, KNXNETIP_SIM_MEMORY_ADDRESS, 12, data, &length),
              TARVO_OK);
    CHECK_INT(length, 12);
    CHECK(memcmp(data, KNXNETIP_SIM_MEMORY_TEXT, 12) == 0);
    /* Left bound to the open tunnel: the library unbinds it at exit. */
}

static void the_server_describes_itself(int32_t ap)
{
    ip_tunn_dev_t record;
    memset(&record, 0xEE, sizeof record);
    CHECK_INT(tarvo_ap_read_ip_tunn_device_info(ap, "127.0.0.1", sim.port, NULL, &record), TARVO_OK);
    CHECK_STR(record.ip_address, "127.0.0.1");
    CHECK_STR(record.dev_name, KNXNETIP_SIM_DEVICE_NAME);
    CHECK_INT(record.ind_addr, KNXNETIP_SIM_SERVER_ADDRESS);
    CHECK_INT(record.reserved, 0xEE);
    CHECK_INT(record.security_supported, 0);
    CHECK_INT(record.slot_count, 2);
    CHECK_INT(record.slots[0].ind_addr, 0x11FA);
    CHECK_INT(record.slots[1].ind_addr, 0x11FB);
    CHECK(host_bytes_all(&record.slots[2], sizeof record.slots[2], 0xEE));
}

static void the_records_cross_as_laid_out(void)
{
    CHECK_INT(sizeof(usb_dev_t), 16);
    CHECK_INT(offsetof(usb_dev_t, index), 4);
    CHECK_INT(sizeof(ip_tunn_dev_t), 426);
    CHECK_INT(offsetof(ip_tunn_dev_t, ind_addr), 154);
    CHECK_INT(offsetof(ip_tunn_dev_t, slots), 174);
    CHECK_INT(sizeof(ip_rout_info_t), 36);
    CHECK_INT(offsetof(ip_rout_info_t, routing_devices), 32);
}

int main(void)
{
    int32_t ap;
    if (atexit(the_server_saw_the_tunnel_end) != 0 || knxnetip_sim_start(&sim, NULL) != 0)
    {
        knxnetip_sim_say_not_started();
        return 1;
    }
    tarvo_register_error_callback(count_call, NULL);
    the_records_cross_as_laid_out();
    ap = tarvo_ap_create();
    CHECK(ap >= 1);
    the_tunnel_opens_with_its_events(ap);
    group_traffic_goes_both_ways(ap);
    a_service_port_reaches_the_device(ap);
    the_server_describes_itself(ap);
    CHECK_INT(callback_calls, 0);
    if (callback_calls != 0)
        fprintf(stderr, "last failure %d: %s\n", (int)last_code, text_of(last_code));
    /* The tally comes from the exit handler. */
    return 0;
}
