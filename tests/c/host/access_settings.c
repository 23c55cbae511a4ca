/* The settings of an access port as a C host meets them on a mock port and on a tunnel to
   the knxnetip-sim server: what needs an open port, what needs a port of another kind, the
   pending settings that need it closed and reach the next tunnel, the local management the
   mock interface does not speak, and null texts. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_error.h"

#include "host_check.h"
#include "host_errors.h"
#include "knxnetip_sim.h"

#include <stddef.h>

/* Takes the settings calls through the states of a port: never opened, open and closed again as a
   mock port, then open, closed and reopened as a tunnel. One handle passes through the three mock
   scenarios, so their order in main gives each the state it expects, while the tunnel scenario
   creates its own handle and server. Failures go through check_failure, which also clears the
   callback counter. A callback raised by a call that should succeed therefore shows up in the next
   check of that counter. */
static const char* const not_open = "The port is not open: Access Port is not open";
/* This text and the three below come with code 0x1000, while not_open comes with 0x1002. */
static const char* const not_closed = "tarvoAccess exception: Access Port is not closed";
static const char* const tunneling_required = "tarvoAccess exception: Tunneling port required";
static const char* const routing_required = "tarvoAccess exception: Routing port required";
static const char* const usb_required = "tarvoAccess exception: USB port required";

/* The call failed with the code, recorded the text and called the error callback once. */
static void check_failure(int32_t result, int32_t code, const char* text, const char* what)
{
    /* The first mismatch skips the remaining comparisons, so a wrong code is not followed by a
       misleading report about its text. */
    if (!CHECK_INT(result, code) || !CHECK_STR(text_of(code), text) || !CHECK_INT(callback_calls, 1))
        fprintf(stderr, "  for %s\n", what);
    /* Cleared after a mismatch too, so that one wrong count does not spoil the checks that follow. */
    callback_calls = 0;
}

/* Opens a tunnel to the server; a failed open prints its code and text. */
static void open_tunnel(int32_t ap, unsigned short port)
{
    const int32_t result = tarvo_ap_open_ip_tunn(ap, "127.0.0.1", port, "127.0.0.1");
    if (!CHECK_INT(result, TARVO_OK))
        fprintf(stderr, "  the open failed with %d: %s\n", (int)result, text_of(result));
}

static void before_any_open(int32_t ap)
{
    /* The odd starting values are markers: 0xBEEF here and 9 in state must survive the failed
       reads. */
    uint16_t address = 0xBEEF;
    bool secure = true;
    uint32_t state = 9;
    uint8_t user_id = 0;

    check_failure(tarvo_ap_get_ind_addr(ap, &address), 0x1002, not_open, "tarvo_ap_get_ind_addr");
    CHECK_INT(address, 0xBEEF);
    /* No port is open, yet this call and the next name the kind of port they need, with 0x1000
       instead of the 0x1002 of the address read. */
    check_failure(tarvo_ap_is_ip_rout_secure(ap, &secure), 0x1000, routing_required, "tarvo_ap_is_ip_rout_secure");
    check_failure(tarvo_ap_get_bus_state(ap, true, &state), 0x1000, usb_required, "tarvo_ap_get_bus_state");
    CHECK_INT(state, 9);

    /* Without a port the user id is a pending value that can be read and written. It starts at 1. */
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 1);
    CHECK_INT(tarvo_ap_set_ip_tunn_user_id(ap, 5), TARVO_OK);
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 5);
    CHECK_INT(tarvo_ap_set_ip_tunn_requested_ia(ap, 0x11F3), TARVO_OK);
    CHECK_INT(tarvo_ap_set_ip_rout_backbone_key(ap, "00112233445566778899aabbccddeeff"), TARVO_OK);

    /* The text is the message of libstdc++ for a std::string built from a null pointer, so it
       depends on the C++ library the build uses. */
    check_failure(tarvo_ap_set_ip_tunn_credentials(ap, 2, NULL), TARVO_ERROR_UNKNOWN,
                  "basic_string: construction from null is not valid", "tarvo_ap_set_ip_tunn_credentials");
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 5); /* nothing stored */
    /* The port is still not open, but the null pointer is what gets reported: it is checked first. */
    check_failure(tarvo_ap_get_ind_addr(ap, NULL), TARVO_ERROR_NULL_POINTER,
                  "tarvoAccess exception: Null Pointer: address", "tarvo_ap_get_ind_addr(NULL)");
    CHECK_INT(callback_calls, 0);
}

static void on_the_open_mock_port(int32_t ap)
{
    uint16_t layer = 0;
    uint16_t address = 0;
    uint32_t length = 0;
    bool enabled = false;
    uint8_t user_id = 0;
    uint8_t data[4] = {0};
    uint32_t data_length = sizeof data;

    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    CHECK_INT(tarvo_ap_get_layer(ap, &layer), TARVO_OK);
    CHECK_INT(layer, 1);
    CHECK_INT(tarvo_ap_get_max_apdu_length(ap, &length), TARVO_OK);
    /* Only a lower bound is checked, so an interface that offers longer APDUs passes as well. */
    CHECK(length >= 15);
    CHECK_INT(tarvo_ap_set_filter_rf_domain_addr(ap, true), TARVO_OK);
    CHECK_INT(tarvo_ap_get_filter_rf_domain_addr(ap, &enabled), TARVO_OK);
    /* The variable started as false, so the read must have written it. */
    CHECK(enabled);

    check_failure(tarvo_ap_get_tunnel_ind_addr(ap, &address), 0x1000, tunneling_required, "tarvo_ap_get_tunnel_ind_addr");
    check_failure(tarvo_ap_get_filter_dest_addr(ap, &enabled), 0x1000,
                  "tarvoAccess exception: FT1.2 SerialPort or Routing port required", "tarvo_ap_get_filter_dest_addr");
    /* This read gave 5 before the open. With a port open that is no tunnel, it is refused. */
    check_failure(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), 0x1000, tunneling_required, "tarvo_ap_get_ip_tunn_user_id");
    /* The setters object to any open port, so the error is about closing and not about the kind. */
    check_failure(tarvo_ap_set_ip_tunn_user_id(ap, 6), 0x1000, not_closed, "tarvo_ap_set_ip_tunn_user_id");
    check_failure(tarvo_ap_set_ip_tunn_auth_code(ap, "code"), 0x1000, not_closed, "tarvo_ap_set_ip_tunn_auth_code");

    /* The mock interface is cEMI but answers no local management: the read's time-out. */
    check_failure(tarvo_ap_m_prop_read(ap, 0, 1, 56, 1, 1, data, &data_length), 4119,
                  "Telegram timeout: M_PropRead.Con", "tarvo_ap_m_prop_read");
    /* The length went in as the capacity, 4, and a read that times out leaves it so. */
    CHECK_INT(data_length, sizeof data);

    /* The next scenario uses the same handle and expects it closed. */
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
}

static void on_the_closed_mock_port(int32_t ap)
{
    uint16_t layer = 0;
    uint32_t state = 9;
    bool secure = true;

    check_failure(tarvo_ap_get_layer(ap, &layer), 0x1002, not_open, "tarvo_ap_get_layer");
    /* The second argument is false here and true before the open; the refusal is the same. */
    check_failure(tarvo_ap_get_bus_state(ap, false, &state), 0x1000, usb_required, "tarvo_ap_get_bus_state");
    check_failure(tarvo_ap_is_ip_rout_secure(ap, &secure), 0x1000, routing_required, "tarvo_ap_is_ip_rout_secure");
    /* The open mock port refused this setter; after the close it is accepted again. */
    CHECK_INT(tarvo_ap_set_ip_tunn_user_id(ap, 6), TARVO_OK);
    CHECK_INT(tarvo_ap_set_ip_tunn_credentials(ap, 7, "password"), TARVO_OK);
}

static void on_a_tunnel(void)
{
    knxnetip_sim_t sim;
    const int32_t ap = tarvo_ap_create();
    uint8_t user_id = 0;
    uint16_t address = 0;
    uint32_t state = 9;
    uint32_t count = 0;
    uint16_t addresses[4];
    bool secure = true;

    /* Without a server the tunnel checks would all fail for the same reason, so the scenario ends
       here. */
    if (!CHECK_INT(knxnetip_sim_start(&sim, NULL), 0))
    {
        knxnetip_sim_say_not_started();
        return;
    }
    /* Stored while no port exists; the open below takes it over, and the tunnel then reports 3. */
    CHECK_INT(tarvo_ap_set_ip_tunn_user_id(ap, 3), TARVO_OK);
    CHECK_INT(tarvo_ap_set_ip_tunn_credentials(ap, 3, "never sent"), TARVO_OK);
    open_tunnel(ap, sim.port);

    /* Open: the tunnel's own settings, the pending user id in the port, the other kinds refused. */
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 3);
    CHECK_INT(tarvo_ap_get_tunnel_ind_addr(ap, &address), TARVO_OK);
    CHECK(address != 0);
    CHECK_INT(tarvo_ap_is_ip_tunn_secure(ap, &secure), TARVO_OK);
    /* The variable started as true, so the read must have written false: stored credentials alone
       do not make the tunnel secure. */
    CHECK(!secure);
    /* The count goes in as the number of elements addresses can hold, not as its size in bytes. */
    count = 4;
    CHECK_INT(tarvo_ap_get_additional_ind_addr(ap, addresses, &count), TARVO_OK);
    check_failure(tarvo_ap_is_ip_rout_secure(ap, &secure), 0x1000, routing_required, "tarvo_ap_is_ip_rout_secure");
    check_failure(tarvo_ap_get_bus_state(ap, true, &state), 0x1000, usb_required, "tarvo_ap_get_bus_state");
    CHECK_INT(state, 9);
    check_failure(tarvo_ap_set_ip_tunn_user_id(ap, 4), 0x1000, not_closed, "tarvo_ap_set_ip_tunn_user_id");
    check_failure(tarvo_ap_set_ip_tunn_requested_ia(ap, 0x11F3), 0x1000, not_closed,
                  "tarvo_ap_set_ip_tunn_requested_ia");

    /* Closed: the open-port settings refused, the pending ones stored again. */
    CHECK_INT(tarvo_ap_close(ap), TARVO_OK);
    /* On the open mock port this call asked for a tunneling port; with no port open it answers
       not_open. */
    check_failure(tarvo_ap_get_tunnel_ind_addr(ap, &address), 0x1002, not_open, "tarvo_ap_get_tunnel_ind_addr");
    CHECK_INT(tarvo_ap_set_ip_tunn_user_id(ap, 4), TARVO_OK);
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 4);
    /* The same server is used again, so the new id 4 must come from the setting stored between the
       two tunnels. */
    open_tunnel(ap, sim.port);
    CHECK_INT(tarvo_ap_get_ip_tunn_user_id(ap, &user_id), TARVO_OK);
    CHECK_INT(user_id, 4);

    /* The tunnel is still open: the release itself has to end it. */
    CHECK_INT(tarvo_ap_release(ap), 1);
    /* 0x0209 is the KNXnet/IP disconnect request. The wait comes before the stop, while the server
       can still receive it. */
    CHECK(knxnetip_sim_wait_for(&sim, "rx 0209", 3000)); /* the tunnel ended with the release */
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    CHECK_INT(callback_calls, 0);
}

int main(void)
{
    int32_t ap;
    tarvo_register_error_callback(count_call, NULL);
    ap = tarvo_ap_create();
    CHECK(ap > 0);
    before_any_open(ap);
    on_the_open_mock_port(ap);
    on_the_closed_mock_port(ap);
    CHECK_INT(tarvo_ap_release(ap), 1);
    /* The null output pointer is deliberate: the unknown handle is reported ahead of it. */
    check_failure(tarvo_ap_get_layer(ap, NULL), TARVO_ERROR_UNKNOWN_ACCESS_PORT,
                  unknown_handle_text("access-port", ap), "tarvo_ap_get_layer on a released handle");
    on_a_tunnel();
    return host_check_result();
}
