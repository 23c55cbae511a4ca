/* Every pointer parameter of the C interface, null, with everything else valid: a pointer the
   function reads or writes is refused with TARVO_ERROR_NULL_POINTER and a text naming it, one
   failure recorded, unless its header lets it be null. The rows are checked against the pointer
   parameters of every exported function, read from the public headers at build time
   (pointer_parameters.h): a pointer parameter without a row, or a row for none, fails. The
   opens whose interface or group may be null open a tunnel to knxnetip-sim and the routing
   group on the loopback interface. */
#define _POSIX_C_SOURCE 200809L

#include "tarvo_ap.h"
#include "tarvo_dpt.h"
#include "tarvo_error.h"
#include "tarvo_logger.h"
#include "tarvo_mc.h"
#include "tarvo_sp.h"

#include "host_check.h"
#include "host_errors.h"
#include "knxnetip_sim.h"
#include "pointer_parameters.h"

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* How a call ends: its code (for a function without a status, the code it recorded, 0 for
   none), the text recorded for a failure (NULL: not compared) and the failures recorded. */
typedef struct
{
    /* The value the call must return, cast to int32_t by the CALL wrapper. ANY_BUT_NULL_POINTER
       stands here as a marker rather than a code: run_row then accepts whatever comes back except
       TARVO_ERROR_NULL_POINTER. */
    int32_t code;
    /* NULL has two readings, depending on the code beside it. With TARVO_ERROR_NULL_POINTER
       run_row builds the expected text from the row's parameter name and compares that; with
       another code no text is compared. */
    const char* text;
    /* The number of error callback calls the row must cause: 1 for a refusal, 0 for a null that is
       let through. A negative number switches the comparison off, as NOT_REFUSED does with -1. */
    int recorded;
} outcome_t;

/* Any code but TARVO_ERROR_NULL_POINTER, with whatever was recorded. */
#define ANY_BUT_NULL_POINTER INT32_MIN

/* Refused, the text naming the parameter by its C name ("Null Pointer: " and the name). */
#define NAMED {TARVO_ERROR_NULL_POINTER, NULL, 1}
/* Refused, the text naming the parameter in another way. */
#define REFUSED_AS(text) {TARVO_ERROR_NULL_POINTER, "tarvoAccess exception: " text, 1}
/* The header lets the parameter be null, or gives another failure for it. */
#define FAILS_WITH(code, text) {code, text, 1}
/* The call must return TARVO_OK and leave the error callback uncalled. For functions that return
   their answer, such as tarvo_ap_is_group, the wrapper's cast turns false into 0, so this outcome
   also says that a null telegram is answered with false. */
#define ALLOWED {TARVO_OK, NULL, 0}
/* A failure that only the return value tells: the code must come back while the error callback
   stays uncalled. The two sequence number setters of data security use it with
   TARVO_ERROR_NOT_PROVIDED. */
#define UNRECORDED(code) {code, NULL, 0}
/* Null allowed; without a module behind the mock port the call then fails in its exchange. */
#define NOT_REFUSED {ANY_BUT_NULL_POINTER, NULL, -1}

/* The failures of a null text, of a port kind and of data security this build leaves out. */
#define NULL_STRING FAILS_WITH(TARVO_ERROR_UNKNOWN, "basic_string: construction from null is not valid")
/* The kind has to be a string literal, because the expected text is put together by joining
   adjacent literals: "FT1.2 Serial" gives "The port type is not supported: Error: FT1.2 Serial is
   not enabled in this build". The rows that use it expect the port kind to be refused ahead of the
   null device, so their outcome depends on how the library is built. */
#define NOT_IN_THIS_BUILD(kind)                                                                                      \
    FAILS_WITH(4099, "The port type is not supported: Error: " kind " is not enabled in this build")
/* The row for tarvo_ap_get_data_sec expects this failure in place of a null refusal. Like the port
   kinds above, it holds for a library built without data security; with that enabled the row would
   need another outcome. */
#define NO_DATA_SECURITY                                                                                             \
    FAILS_WITH(TARVO_ERROR_LIBRARY, "Exception: Error: KNXnet/IP and KNX data security are not enabled in this build")

/* A call of a function without a status: the code it recorded, 0 for none. */
#define REPORTED(call) ((void)(call), callback_calls == 0 ? TARVO_OK : last_code)

/* ap: a mock port, sp bound to it and the service port of the module functions; closed_ap:
   no port, for the pending settings; tunnel_ap and routing_ap: the opens. */
static int32_t ap;
/* Passed to the tarvo_sp_ rows directly and used by the mc_ rows through mc_set_sp, since those
   functions take no port argument. It has to stay valid until the last row has run. */
static int32_t sp;
/* Created but not opened by main or by a row. The rows for the tunnel's authentication code and
   password and for the routing backbone key pass it, so these settings are tried on a port that
   has no connection yet. */
static int32_t closed_ap;
/* Shared by the rows for the tunnel opens and the device information. No row closes it, so each
   open finds the port as the row before left it; moving rows about changes what a call starts
   from. */
static int32_t tunnel_ap;
/* Kept apart from the tunnel port so that the two routing opens, one with a null group and one
   with a null interface, do not meet a port opened for tunnelling. */
static int32_t routing_ap;
/* The server of the opens, and its address as "127.0.0.1:" and its port. */
static knxnetip_sim_t sim;
static char server_address[32];
/* A human-readable QR text of the module functions. */
static char qr_text[64];

/* A group write to 1/2/3 with the value 1, as an L_Data request. */
static const uint8_t group_write[] = {0x11, 0x00, 0xBC, 0xE0, 0x00, 0x00, 0x0A, 0x03, 0x01, 0x00, 0x81};

/* The valid arguments, reset before every row. */
static uint8_t octets[256];
/* Stands in for 16-bit outputs: addresses, an APCI, a process time, the value of data point type
   7. The row for type 8 passes it cast to int16_t*, which may alias the unsigned type of the same
   width. */
static uint16_t words[64];
/* Serves the row for tarvo_dpt_decode_dpt13 as valid int32_t storage, by way of a cast. The single
   32-bit arguments of the other rows use capacity instead. */
static uint32_t capacities[16];
/* The length or count that goes in with a buffer and may be changed by the call, which is why it
   is set again before each row. Rows also lend its address to other 32-bit parameters, such as a
   registration key, an access code or the memory address of a block read. */
static uint32_t capacity;
static unsigned int unsigned_value;
/* The bool outputs of the decoders and of tarvo_ap_is_compressed_group_data. One call may get the
   same address for several outputs, as the rows for data point type 15 do; that is no matter
   because the decoded values are not looked at. */
static bool flags[16];
/* The int outputs of the date and time decoders. For tarvo_dpt_decode_dpt10 with a null hour, the
   day, minutes and seconds all point to the first element here, so that the hour is the one
   invalid argument. */
static int numbers[8];
/* The float output for the rows of data point types 9 and 14 whose data pointer is null. */
static float reals[4];
/* The text output of the QR, SVG and ASCII rows and of data point type 16. Its size is also what
   the tarvo_get_error_message row states as the size of its null buffer, so the length given there
   is a plausible one. */
static char chars[256];
/* Only its address counts. The rows with a null key pass it as user data so that the key is the
   single null pointer of the call; the callbacks here do not read it. */
static int user_value;
/* Two elements, the number that capacity states after a reset. The list arrays below follow the
   same rule: enlarging capacity beyond 2 without enlarging them would announce room that is not
   there. */
static usb_dev_t usb_devices[2];
/* Takes the tunnel list, and as a plain pointer also the single device of
   tarvo_ap_read_ip_tunn_device_info. The row of that function with a null interface succeeds, so
   this must be real storage and not just a non-null address. */
static ip_tunn_dev_t tunnel_devices[2];
/* The valid list for the row in which tarvo_ap_enum_ip_rout gets a null count. */
static ip_rout_info_t routing_groups[2];
/* The valid output for the row in which tarvo_dpt_get_dpt_descriptor gets a null id. */
static dpt_descriptor_t descriptor;
/* Handed as the configuration itself, not by address, to the two configuration writes with a null
   new key. It has static storage, so its members are zero without a call to reset_arguments, which
   leaves it alone. */
static mc_t config;
/* The valid list for the row in which the domain address read gets a null count; it holds the two
   records that capacity would announce. */
static domain_addr_prog_mode_read_t domain_records[2];
/* The same for the system network parameter read, whose rows have three pointers to vary: the test
   information, the records and the count. */
static system_network_param_read_t system_records[2];

/* Gives each row the same starting point, whatever the calls before it wrote. Outputs of one row
   would otherwise become inputs of the next, since octets, words and capacity serve as both. The
   ports, server_address, qr_text and the structures are left out: main sets up the first three
   once for the whole run, and the structures serve as outputs or as unchanged input. */
static void reset_arguments(void)
{
    size_t i;
    /* The buffer is data to send in one row and room for a response in another. Clearing it all
       keeps the input octets of a later row independent of what an earlier call stored. */
    memset(octets, 0, sizeof octets);
    memset(words, 0, sizeof words);
    /* Counts elements, not octets: the bound divides the array's size by that of one element, 64 /
       4 = 16 rounds. */
    for (i = 0; i < sizeof capacities / sizeof capacities[0]; ++i)
        capacities[i] = 2;
    /* Two fits the smallest arrays that go with it, the device and record lists of two elements,
       and is far below the 256 octets of the data buffer. It must not be 0, or a call could end
       for want of room instead of for the null pointer. */
    capacity = 2;
    unsigned_value = 0;
    memset(flags, 0, sizeof flags);
    memset(numbers, 0, sizeof numbers);
    memset(reals, 0, sizeof reals);
    memset(chars, 0, sizeof chars);
    /* Cleared last, directly before the call that run_row makes, so that the count afterwards
       belongs to that row alone. REPORTED depends on it as well: a count left over from an earlier
       row would make a function without a status look as if it had failed. */
    callback_calls = 0;
    /* Goes together with the counter: REPORTED returns last_code once callback_calls is no longer
       0, and TARVO_OK otherwise. */
    last_code = TARVO_OK;
}

/* A valid function for the two telegram registrations, so that the user data or the key is the one
   null argument. The body is empty on purpose: a registration that succeeds stays on the mock port
   while later rows run, and a telegram arriving then must not touch the counters or the shared
   arguments. */
static void on_telegram(const uint8_t* telegram, uint32_t length, void* user_data)
{
    (void)telegram;
    (void)length;
    (void)user_data;
}

/* The event counterpart, for the row that registers with null user data. It ignores that pointer,
   so a later event on the port does not dereference the null. */
static void on_event(int32_t port, uint32_t event, void* user_data)
{
    (void)port;
    (void)event;
    (void)user_data;
}

/* The same for the packet trace. Once its row has run, the trace stays set for the rows that
   follow, so whatever traffic they cause may pass through here; it has to cope with null user data
   and leave no mark. */
static void on_packet(const uint8_t* bytes, uint32_t length, int32_t direction, void* user_data)
{
    (void)bytes;
    (void)length;
    (void)direction;
    (void)user_data;
}

/* function, parameter given null, outcome, the call. */
#define NULL_ROWS(X) \
    X(tarvo_ap_open_ip, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_open_ip(tunnel_ap, NULL)) \
    X(tarvo_ap_open_ip_ex, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_open_ip_ex(tunnel_ap, NULL, "127.0.0.1")) \
    X(tarvo_ap_open_ip_ex, iface_address, ALLOWED, tarvo_ap_open_ip_ex(tunnel_ap, server_address, NULL)) \
    X(tarvo_ap_open_ip_nat, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_open_ip_nat(tunnel_ap, NULL, "127.0.0.1")) \
    X(tarvo_ap_open_ip_nat, iface_address, ALLOWED, tarvo_ap_open_ip_nat(tunnel_ap, server_address, NULL)) \
    X(tarvo_ap_open_ip_tunn, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_open_ip_tunn(tunnel_ap, NULL, sim.port, "127.0.0.1")) \
    X(tarvo_ap_open_ip_tunn, iface_address, ALLOWED, tarvo_ap_open_ip_tunn(tunnel_ap, "127.0.0.1", sim.port, NULL)) \
    X(tarvo_ap_open_ip_tunn_nat, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_open_ip_tunn_nat(tunnel_ap, NULL, sim.port, "127.0.0.1")) \
    X(tarvo_ap_open_ip_tunn_nat, iface_address, ALLOWED, \
      tarvo_ap_open_ip_tunn_nat(tunnel_ap, "127.0.0.1", sim.port, NULL)) \
    X(tarvo_ap_open_ip_rout, multicast_address, ALLOWED, tarvo_ap_open_ip_rout(routing_ap, NULL, "127.0.0.1", false)) \
    X(tarvo_ap_open_ip_rout, iface_address, ALLOWED, tarvo_ap_open_ip_rout(routing_ap, "224.0.23.12", NULL, false)) \
    X(tarvo_ap_enum_usb_ex, devices, NAMED, tarvo_ap_enum_usb_ex(NULL, &capacity)) \
    X(tarvo_ap_enum_usb_ex, count, NAMED, tarvo_ap_enum_usb_ex(usb_devices, NULL)) \
    X(tarvo_ap_only_enum_usb, devices, NAMED, tarvo_ap_only_enum_usb(NULL, &capacity)) \
    X(tarvo_ap_only_enum_usb, count, NAMED, tarvo_ap_only_enum_usb(usb_devices, NULL)) \
    X(tarvo_ap_enum_ip_tunn, devices, NAMED, tarvo_ap_enum_ip_tunn(ap, NULL, &capacity)) \
    X(tarvo_ap_enum_ip_tunn, count, NAMED, tarvo_ap_enum_ip_tunn(ap, tunnel_devices, NULL)) \
    X(tarvo_ap_read_ip_tunn_device_info, server_address, FAILS_WITH(TARVO_ERROR_UNKNOWN, "Null IP address"), \
      tarvo_ap_read_ip_tunn_device_info(tunnel_ap, NULL, sim.port, "127.0.0.1", tunnel_devices)) \
    X(tarvo_ap_read_ip_tunn_device_info, iface_address, ALLOWED, \
      tarvo_ap_read_ip_tunn_device_info(tunnel_ap, "127.0.0.1", sim.port, NULL, tunnel_devices)) \
    X(tarvo_ap_read_ip_tunn_device_info, device, NAMED, \
      tarvo_ap_read_ip_tunn_device_info(tunnel_ap, "127.0.0.1", sim.port, "127.0.0.1", NULL)) \
    X(tarvo_ap_enum_ip_rout, groups, REFUSED_AS("Null Pointer: devices"), tarvo_ap_enum_ip_rout(ap, NULL, &capacity)) \
    X(tarvo_ap_enum_ip_rout, count, NAMED, tarvo_ap_enum_ip_rout(ap, routing_groups, NULL)) \
    X(tarvo_ap_open_serial_ft12, device, NOT_IN_THIS_BUILD("FT1.2 Serial"), \
      tarvo_ap_open_serial_ft12(ap, NULL)) \
    X(tarvo_ap_open_mino_serial, device, NOT_IN_THIS_BUILD("MinoSerial"), \
      tarvo_ap_open_mino_serial(ap, NULL)) \
    X(tarvo_ap_get_data_sec, setting, NO_DATA_SECURITY, \
      tarvo_ap_get_data_sec(ap, NULL)) \
    X(tarvo_ap_set_data_sec_own_seq_num, sequence_number, UNRECORDED(TARVO_ERROR_NOT_PROVIDED), \
      tarvo_ap_set_data_sec_own_seq_num(ap, NULL)) \
    X(tarvo_ap_set_data_sec_device_seq_num, sequence_number, UNRECORDED(TARVO_ERROR_NOT_PROVIDED), \
      tarvo_ap_set_data_sec_device_seq_num(ap, 1, NULL)) \
    X(tarvo_ap_register_telegram_callback, user_data, ALLOWED, \
      tarvo_ap_register_telegram_callback(ap, on_telegram, NULL, &capacity)) \
    X(tarvo_ap_register_telegram_callback, key, NAMED, \
      tarvo_ap_register_telegram_callback(ap, on_telegram, &user_value, NULL)) \
    X(tarvo_ap_register_sec_telegram_callback, user_data, ALLOWED, \
      tarvo_ap_register_sec_telegram_callback(ap, on_telegram, NULL, &capacity)) \
    X(tarvo_ap_register_sec_telegram_callback, key, NAMED, \
      tarvo_ap_register_sec_telegram_callback(ap, on_telegram, &user_value, NULL)) \
    X(tarvo_ap_set_packet_trace_callback, user_data, ALLOWED, tarvo_ap_set_packet_trace_callback(ap, on_packet, NULL)) \
    X(tarvo_set_event_callback, user_data, ALLOWED, tarvo_set_event_callback(ap, on_event, NULL)) \
    X(tarvo_ap_send, telegram, REFUSED_AS("Null Telegram Pointer"), tarvo_ap_send(ap, NULL, sizeof group_write)) \
    X(tarvo_ap_group_write, value, NAMED, tarvo_ap_group_write(ap, 1, NULL, 1)) \
    X(tarvo_ap_group_response, value, NAMED, tarvo_ap_group_response(ap, 1, NULL, 1)) \
    X(tarvo_ap_read_group_object, buffer, NAMED, REPORTED(tarvo_ap_read_group_object(ap, 1, NULL, 16, 1))) \
    X(tarvo_ap_receive, buffer, NAMED, REPORTED(tarvo_ap_receive(ap, NULL, 16, 1))) \
    X(tarvo_ap_get_layer, layer, NAMED, tarvo_ap_get_layer(ap, NULL)) \
    X(tarvo_ap_get_ind_addr, ind_addr, REFUSED_AS("Null Pointer: address"), tarvo_ap_get_ind_addr(ap, NULL)) \
    X(tarvo_ap_get_rf_domain_addr, rf_domain_addr, REFUSED_AS("Null Pointer: rf_domain_address"), \
      tarvo_ap_get_rf_domain_addr(ap, NULL)) \
    X(tarvo_ap_set_rf_domain_addr, rf_domain_addr, REFUSED_AS("Null Pointer: rf_domain_address"), \
      tarvo_ap_set_rf_domain_addr(ap, NULL)) \
    X(tarvo_ap_get_serial_no, serial_no, REFUSED_AS("Null Pointer: serial_number"), tarvo_ap_get_serial_no(ap, NULL)) \
    X(tarvo_ap_set_serial_no, serial_no, REFUSED_AS("Null Pointer: serial_number"), tarvo_ap_set_serial_no(ap, NULL)) \
    X(tarvo_ap_get_tunnel_ind_addr, ind_addr, REFUSED_AS("Null Pointer: address"), \
      tarvo_ap_get_tunnel_ind_addr(ap, NULL)) \
    X(tarvo_ap_get_additional_ind_addr, ind_addrs, REFUSED_AS("Null Pointer: addresses"), \
      tarvo_ap_get_additional_ind_addr(ap, NULL, &capacity)) \
    X(tarvo_ap_get_additional_ind_addr, count, NAMED, tarvo_ap_get_additional_ind_addr(ap, words, NULL)) \
    X(tarvo_ap_set_additional_ind_addr, ind_addrs, REFUSED_AS("Null Pointer: addresses"), \
      tarvo_ap_set_additional_ind_addr(tunnel_ap, NULL, 1)) \
    X(tarvo_ap_get_filter_dest_addr, enabled, NAMED, tarvo_ap_get_filter_dest_addr(ap, NULL)) \
    X(tarvo_ap_get_filter_rf_domain_addr, enabled, NAMED, tarvo_ap_get_filter_rf_domain_addr(ap, NULL)) \
    X(tarvo_ap_get_bus_state, bus_state, NAMED, tarvo_ap_get_bus_state(ap, 1, NULL)) \
    X(tarvo_ap_get_max_apdu_length, length, NAMED, tarvo_ap_get_max_apdu_length(ap, NULL)) \
    X(tarvo_ap_is_ip_tunn_secure, secure, NAMED, tarvo_ap_is_ip_tunn_secure(ap, NULL)) \
    X(tarvo_ap_set_ip_tunn_auth_code, auth_code, NULL_STRING, \
      tarvo_ap_set_ip_tunn_auth_code(closed_ap, NULL)) \
    X(tarvo_ap_set_ip_tunn_credentials, password, NULL_STRING, \
      tarvo_ap_set_ip_tunn_credentials(closed_ap, 1, NULL)) \
    X(tarvo_ap_get_ip_tunn_user_id, user_id, NAMED, tarvo_ap_get_ip_tunn_user_id(ap, NULL)) \
    X(tarvo_ap_set_ip_rout_backbone_key, backbone_key, NULL_STRING, \
      tarvo_ap_set_ip_rout_backbone_key(closed_ap, NULL)) \
    X(tarvo_ap_is_ip_rout_secure, secure, NAMED, tarvo_ap_is_ip_rout_secure(ap, NULL)) \
    X(tarvo_ap_m_prop_read, data, NAMED, tarvo_ap_m_prop_read(ap, 1, 1, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_ap_m_prop_read, data_length, NAMED, tarvo_ap_m_prop_read(ap, 1, 1, 1, 1, 1, octets, NULL)) \
    X(tarvo_ap_m_prop_write, data, NAMED, tarvo_ap_m_prop_write(ap, 1, 1, 1, 1, 1, NULL, 1, octets)) \
    X(tarvo_ap_m_prop_write, result, REFUSED_AS("Null Pointer: status"), \
      tarvo_ap_m_prop_write(ap, 1, 1, 1, 1, 1, octets, 1, NULL)) \
    X(tarvo_ap_m_func_prop_command, data, NAMED, \
      tarvo_ap_m_func_prop_command(ap, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_ap_m_func_prop_command, return_code, NAMED, \
      tarvo_ap_m_func_prop_command(ap, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_ap_m_func_prop_command, result_data, NAMED, \
      tarvo_ap_m_func_prop_command(ap, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_ap_m_func_prop_command, result_length, NAMED, \
      tarvo_ap_m_func_prop_command(ap, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_ap_m_func_prop_state_read, data, NAMED, \
      tarvo_ap_m_func_prop_state_read(ap, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_ap_m_func_prop_state_read, return_code, NAMED, \
      tarvo_ap_m_func_prop_state_read(ap, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_ap_m_func_prop_state_read, result_data, NAMED, \
      tarvo_ap_m_func_prop_state_read(ap, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_ap_m_func_prop_state_read, result_length, NAMED, \
      tarvo_ap_m_func_prop_state_read(ap, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_ap_get_dest, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_dest(NULL, sizeof group_write, words)) \
    X(tarvo_ap_get_dest, address, NAMED, tarvo_ap_get_dest(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_get_src, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_src(NULL, sizeof group_write, words)) \
    X(tarvo_ap_get_src, address, NAMED, tarvo_ap_get_src(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_get_apci, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_apci(NULL, sizeof group_write, words)) \
    X(tarvo_ap_get_apci, apci, NAMED, tarvo_ap_get_apci(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_get_message_code, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_message_code(NULL, sizeof group_write, octets)) \
    X(tarvo_ap_get_message_code, message_code, NAMED, \
      tarvo_ap_get_message_code(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_get_serial_number, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_serial_number(NULL, sizeof group_write, octets)) \
    X(tarvo_ap_get_serial_number, serial_number, NAMED, \
      tarvo_ap_get_serial_number(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_is_group, telegram, ALLOWED, tarvo_ap_is_group(NULL, sizeof group_write)) \
    X(tarvo_ap_is_group_write, telegram, ALLOWED, tarvo_ap_is_group_write(NULL, sizeof group_write)) \
    X(tarvo_ap_is_group_read, telegram, ALLOWED, tarvo_ap_is_group_read(NULL, sizeof group_write)) \
    X(tarvo_ap_is_group_response, telegram, ALLOWED, tarvo_ap_is_group_response(NULL, sizeof group_write)) \
    X(tarvo_ap_get_group_data, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_get_group_data(NULL, sizeof group_write, octets, &capacity)) \
    X(tarvo_ap_get_group_data, data, NAMED, tarvo_ap_get_group_data(group_write, sizeof group_write, NULL, &capacity)) \
    X(tarvo_ap_get_group_data, data_length, NAMED, \
      tarvo_ap_get_group_data(group_write, sizeof group_write, octets, NULL)) \
    X(tarvo_ap_is_compressed_group_data, telegram, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_ap_is_compressed_group_data(NULL, sizeof group_write, flags)) \
    X(tarvo_ap_is_compressed_group_data, compressed, NAMED, \
      tarvo_ap_is_compressed_group_data(group_write, sizeof group_write, NULL)) \
    X(tarvo_ap_is_data_sec, telegram, ALLOWED, tarvo_ap_is_data_sec(NULL, sizeof group_write)) \
    X(tarvo_utils_emi1_to_cemi, emi1, REFUSED_AS("Null Telegram Pointer"), \
      tarvo_utils_emi1_to_cemi(NULL, 1, octets, &capacity)) \
    X(tarvo_utils_emi1_to_cemi, cemi, NAMED, tarvo_utils_emi1_to_cemi(octets, 1, NULL, &capacity)) \
    X(tarvo_utils_emi1_to_cemi, cemi_length, NAMED, tarvo_utils_emi1_to_cemi(octets, 1, octets, NULL)) \
    X(tarvo_dpt_get_dpt_descriptor, id, NULL_STRING, \
      tarvo_dpt_get_dpt_descriptor(NULL, &descriptor)) \
    X(tarvo_dpt_get_dpt_descriptor, descriptor, NAMED, tarvo_dpt_get_dpt_descriptor("1.001", NULL)) \
    X(tarvo_dpt_encode_dpt1, data, NAMED, tarvo_dpt_encode_dpt1(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt1, length, NAMED, tarvo_dpt_encode_dpt1(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt1, data, NAMED, tarvo_dpt_decode_dpt1(NULL, 1, flags)) \
    X(tarvo_dpt_decode_dpt1, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt1(octets, 1, NULL)) \
    X(tarvo_dpt_encode_dpt2, data, NAMED, tarvo_dpt_encode_dpt2(NULL, &capacity, 1, 1)) \
    X(tarvo_dpt_encode_dpt2, length, NAMED, tarvo_dpt_encode_dpt2(octets, NULL, 1, 1)) \
    X(tarvo_dpt_decode_dpt2, data, NAMED, tarvo_dpt_decode_dpt2(NULL, 1, flags, flags)) \
    X(tarvo_dpt_decode_dpt2, control, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt2(octets, 1, NULL, flags)) \
    X(tarvo_dpt_decode_dpt2, value, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt2(octets, 1, flags, NULL)) \
    X(tarvo_dpt_encode_dpt3, data, NAMED, tarvo_dpt_encode_dpt3(NULL, &capacity, 1, 1)) \
    X(tarvo_dpt_encode_dpt3, length, NAMED, tarvo_dpt_encode_dpt3(octets, NULL, 1, 1)) \
    X(tarvo_dpt_decode_dpt3, data, NAMED, tarvo_dpt_decode_dpt3(NULL, 1, flags, octets)) \
    X(tarvo_dpt_decode_dpt3, control, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt3(octets, 1, NULL, octets)) \
    X(tarvo_dpt_decode_dpt3, step_code, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt3(octets, 1, flags, NULL)) \
    X(tarvo_dpt_encode_dpt4, data, NAMED, tarvo_dpt_encode_dpt4(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt4, length, NAMED, tarvo_dpt_encode_dpt4(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt4, data, NAMED, tarvo_dpt_decode_dpt4(NULL, 1, octets)) \
    X(tarvo_dpt_decode_dpt4, character, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt4(octets, 1, NULL)) \
    X(tarvo_dpt_encode_dpt5, data, NAMED, tarvo_dpt_encode_dpt5(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt5, length, NAMED, tarvo_dpt_encode_dpt5(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt5, data, NAMED, tarvo_dpt_decode_dpt5(NULL, 1, octets)) \
    X(tarvo_dpt_decode_dpt5, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt5(octets, 1, NULL)) \
    X(tarvo_dpt_encode_dpt6, data, NAMED, tarvo_dpt_encode_dpt6(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt6, length, NAMED, tarvo_dpt_encode_dpt6(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt6, data, NAMED, tarvo_dpt_decode_dpt6(NULL, 1, (int8_t*)octets)) \
    X(tarvo_dpt_decode_dpt6, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt6(octets, 1, NULL)) \
    X(tarvo_dpt_encode_dpt7, data, NAMED, tarvo_dpt_encode_dpt7(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt7, length, NAMED, tarvo_dpt_encode_dpt7(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt7, data, NAMED, tarvo_dpt_decode_dpt7(NULL, 2, words)) \
    X(tarvo_dpt_decode_dpt7, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt7(octets, 2, NULL)) \
    X(tarvo_dpt_encode_dpt8, data, NAMED, tarvo_dpt_encode_dpt8(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt8, length, NAMED, tarvo_dpt_encode_dpt8(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt8, data, NAMED, tarvo_dpt_decode_dpt8(NULL, 2, (int16_t*)words)) \
    X(tarvo_dpt_decode_dpt8, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt8(octets, 2, NULL)) \
    X(tarvo_dpt_encode_dpt9, data, NAMED, tarvo_dpt_encode_dpt9(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt9, length, NAMED, tarvo_dpt_encode_dpt9(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt9, data, NAMED, tarvo_dpt_decode_dpt9(NULL, 2, reals)) \
    X(tarvo_dpt_decode_dpt9, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt9(octets, 2, NULL)) \
    X(tarvo_dpt_encode_dpt10_local, data, NAMED, tarvo_dpt_encode_dpt10_local(NULL, &capacity)) \
    X(tarvo_dpt_encode_dpt10_local, length, NAMED, tarvo_dpt_encode_dpt10_local(octets, NULL)) \
    X(tarvo_dpt_encode_dpt10_utc, data, NAMED, tarvo_dpt_encode_dpt10_utc(NULL, &capacity)) \
    X(tarvo_dpt_encode_dpt10_utc, length, NAMED, tarvo_dpt_encode_dpt10_utc(octets, NULL)) \
    X(tarvo_dpt_encode_dpt10, data, NAMED, tarvo_dpt_encode_dpt10(NULL, &capacity, 1, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt10, length, NAMED, tarvo_dpt_encode_dpt10(octets, NULL, 1, 1, 1, 1)) \
    X(tarvo_dpt_decode_dpt10, data, NAMED, tarvo_dpt_decode_dpt10(NULL, 3, numbers, numbers, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt10, day, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt10(octets, 3, NULL, numbers, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt10, hour, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt10(octets, 3, numbers, NULL, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt10, minutes, REFUSED_AS("Null Pointer: result 3"), \
      tarvo_dpt_decode_dpt10(octets, 3, numbers, numbers, NULL, numbers)) \
    X(tarvo_dpt_decode_dpt10, seconds, REFUSED_AS("Null Pointer: result 4"), \
      tarvo_dpt_decode_dpt10(octets, 3, numbers, numbers, numbers, NULL)) \
    X(tarvo_dpt_encode_dpt11_local, data, NAMED, tarvo_dpt_encode_dpt11_local(NULL, &capacity)) \
    X(tarvo_dpt_encode_dpt11_local, length, NAMED, tarvo_dpt_encode_dpt11_local(octets, NULL)) \
    X(tarvo_dpt_encode_dpt11_utc, data, NAMED, tarvo_dpt_encode_dpt11_utc(NULL, &capacity)) \
    X(tarvo_dpt_encode_dpt11_utc, length, NAMED, tarvo_dpt_encode_dpt11_utc(octets, NULL)) \
    X(tarvo_dpt_encode_dpt11_knx, data, NAMED, tarvo_dpt_encode_dpt11_knx(NULL, &capacity, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt11_knx, length, NAMED, tarvo_dpt_encode_dpt11_knx(octets, NULL, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt11, data, NAMED, tarvo_dpt_encode_dpt11(NULL, &capacity, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt11, length, NAMED, tarvo_dpt_encode_dpt11(octets, NULL, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt11_yyyy, data, NAMED, tarvo_dpt_encode_dpt11_yyyy(NULL, &capacity, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt11_yyyy, length, NAMED, tarvo_dpt_encode_dpt11_yyyy(octets, NULL, 1, 1, 1)) \
    X(tarvo_dpt_decode_dpt11_knx, data, NAMED, tarvo_dpt_decode_dpt11_knx(NULL, 3, numbers, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11_knx, year, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt11_knx(octets, 3, NULL, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11_knx, month, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt11_knx(octets, 3, numbers, NULL, numbers)) \
    X(tarvo_dpt_decode_dpt11_knx, day, REFUSED_AS("Null Pointer: result 3"), \
      tarvo_dpt_decode_dpt11_knx(octets, 3, numbers, numbers, NULL)) \
    X(tarvo_dpt_decode_dpt11, data, NAMED, tarvo_dpt_decode_dpt11(NULL, 3, numbers, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11, year, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt11(octets, 3, NULL, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11, month, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt11(octets, 3, numbers, NULL, numbers)) \
    X(tarvo_dpt_decode_dpt11, day, REFUSED_AS("Null Pointer: result 3"), \
      tarvo_dpt_decode_dpt11(octets, 3, numbers, numbers, NULL)) \
    X(tarvo_dpt_decode_dpt11_yyyy, data, NAMED, tarvo_dpt_decode_dpt11_yyyy(NULL, 3, numbers, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11_yyyy, year, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt11_yyyy(octets, 3, NULL, numbers, numbers)) \
    X(tarvo_dpt_decode_dpt11_yyyy, month, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt11_yyyy(octets, 3, numbers, NULL, numbers)) \
    X(tarvo_dpt_decode_dpt11_yyyy, day, REFUSED_AS("Null Pointer: result 3"), \
      tarvo_dpt_decode_dpt11_yyyy(octets, 3, numbers, numbers, NULL)) \
    X(tarvo_dpt_encode_dpt12, data, NAMED, tarvo_dpt_encode_dpt12(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt12, length, NAMED, tarvo_dpt_encode_dpt12(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt12, data, NAMED, tarvo_dpt_decode_dpt12(NULL, 4, &capacity)) \
    X(tarvo_dpt_decode_dpt12, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt12(octets, 4, NULL)) \
    X(tarvo_dpt_encode_dpt13, data, NAMED, tarvo_dpt_encode_dpt13(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt13, length, NAMED, tarvo_dpt_encode_dpt13(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt13, data, NAMED, tarvo_dpt_decode_dpt13(NULL, 4, (int32_t*)capacities)) \
    X(tarvo_dpt_decode_dpt13, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt13(octets, 4, NULL)) \
    X(tarvo_dpt_encode_dpt14, data, NAMED, tarvo_dpt_encode_dpt14(NULL, &capacity, 1)) \
    X(tarvo_dpt_encode_dpt14, length, NAMED, tarvo_dpt_encode_dpt14(octets, NULL, 1)) \
    X(tarvo_dpt_decode_dpt14, data, NAMED, tarvo_dpt_decode_dpt14(NULL, 4, reals)) \
    X(tarvo_dpt_decode_dpt14, value, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt14(octets, 4, NULL)) \
    X(tarvo_dpt_encode_dpt15, data, NAMED, tarvo_dpt_encode_dpt15(NULL, &capacity, 1, 1, 1, 1, 1, 1)) \
    X(tarvo_dpt_encode_dpt15, length, NAMED, tarvo_dpt_encode_dpt15(octets, NULL, 1, 1, 1, 1, 1, 1)) \
    X(tarvo_dpt_decode_dpt15, data, NAMED, \
      tarvo_dpt_decode_dpt15(NULL, 4, &capacity, flags, flags, flags, flags, &capacity)) \
    X(tarvo_dpt_decode_dpt15, access_code, REFUSED_AS("Null Pointer: result 1"), \
      tarvo_dpt_decode_dpt15(octets, 4, NULL, flags, flags, flags, flags, &capacity)) \
    X(tarvo_dpt_decode_dpt15, error, REFUSED_AS("Null Pointer: result 2"), \
      tarvo_dpt_decode_dpt15(octets, 4, &capacity, NULL, flags, flags, flags, &capacity)) \
    X(tarvo_dpt_decode_dpt15, permission, REFUSED_AS("Null Pointer: result 3"), \
      tarvo_dpt_decode_dpt15(octets, 4, &capacity, flags, NULL, flags, flags, &capacity)) \
    X(tarvo_dpt_decode_dpt15, read_direction, REFUSED_AS("Null Pointer: result 4"), \
      tarvo_dpt_decode_dpt15(octets, 4, &capacity, flags, flags, NULL, flags, &capacity)) \
    X(tarvo_dpt_decode_dpt15, encryption, REFUSED_AS("Null Pointer: result 5"), \
      tarvo_dpt_decode_dpt15(octets, 4, &capacity, flags, flags, flags, NULL, &capacity)) \
    X(tarvo_dpt_decode_dpt15, index, REFUSED_AS("Null Pointer: result 6"), \
      tarvo_dpt_decode_dpt15(octets, 4, &capacity, flags, flags, flags, flags, NULL)) \
    X(tarvo_dpt_encode_dpt16, data, NAMED, tarvo_dpt_encode_dpt16(NULL, &capacity, "text")) \
    X(tarvo_dpt_encode_dpt16, length, NAMED, tarvo_dpt_encode_dpt16(octets, NULL, "text")) \
    X(tarvo_dpt_encode_dpt16, text, NULL_STRING, \
      tarvo_dpt_encode_dpt16(octets, &capacity, NULL)) \
    X(tarvo_dpt_decode_dpt16, data, NAMED, tarvo_dpt_decode_dpt16(NULL, 14, chars)) \
    X(tarvo_dpt_decode_dpt16, text, REFUSED_AS("Null Pointer: result"), tarvo_dpt_decode_dpt16(octets, 14, NULL)) \
    X(tarvo_get_error_message, buffer, ALLOWED, \
      REPORTED(tarvo_get_error_message(TARVO_ERROR_NULL_POINTER, NULL, sizeof chars))) \
    X(tarvo_register_error_callback, user_data, ALLOWED, REPORTED(tarvo_register_error_callback(count_call, NULL))) \
    X(tarvo_logger_file_ex, file_name, ALLOWED, REPORTED(tarvo_logger_file_ex(NULL))) \
    X(tarvo_logger_syslog, address, ALLOWED, REPORTED(tarvo_logger_syslog(NULL, "name"))) \
    X(tarvo_logger_syslog, name, ALLOWED, REPORTED(tarvo_logger_syslog("127.0.0.1", NULL))) \
    X(tarvo_logger, text, ALLOWED, REPORTED(tarvo_logger(6, NULL))) \
    X(tarvo_logger_dump, text, ALLOWED, REPORTED(tarvo_logger_dump(6, NULL, octets, 1))) \
    X(tarvo_logger_dump, data, ALLOWED, REPORTED(tarvo_logger_dump(6, "text", NULL, 1))) \
    X(tarvo_logger_ex, format, ALLOWED, REPORTED(tarvo_logger_ex(6, NULL))) \
    X(mc_get_ind_addr, ind_addr, NAMED, mc_get_ind_addr(NULL)) \
    X(mc_set_auth_key_oem_prod, key, NAMED, mc_set_auth_key_oem_prod(NULL)) \
    X(mc_set_args, argv, NAMED, mc_set_args(2, NULL)) \
    X(mc_read_config, config, NAMED, mc_read_config(NULL)) \
    X(mc_write_config, new_key, NOT_REFUSED, mc_write_config(config, NULL)) \
    X(mc_read_manufacturer_id, data, NOT_REFUSED, mc_read_manufacturer_id(NULL)) \
    X(mc_write_manufacturer_id, data, NOT_REFUSED, mc_write_manufacturer_id(NULL)) \
    X(mc_read_manufacturer_data, data, NOT_REFUSED, mc_read_manufacturer_data(NULL)) \
    X(mc_write_manufacturer_data, data, NOT_REFUSED, mc_write_manufacturer_data(NULL)) \
    X(mc_read_order_info, data, NOT_REFUSED, mc_read_order_info(NULL)) \
    X(mc_write_order_info, data, NOT_REFUSED, mc_write_order_info(NULL)) \
    X(mc_read_hardware_type, data, NOT_REFUSED, mc_read_hardware_type(NULL)) \
    X(mc_write_hardware_type, data, NOT_REFUSED, mc_write_hardware_type(NULL)) \
    X(mc_read_serial_number, data, NOT_REFUSED, mc_read_serial_number(NULL)) \
    X(mc_write_serial_number, data, NOT_REFUSED, mc_write_serial_number(NULL)) \
    X(mc_write_fdsk, fdsk, NOT_REFUSED, mc_write_fdsk(NULL)) \
    X(mc_read_fdsk_lock, locked, NAMED, mc_read_fdsk_lock(NULL)) \
    X(mc_lock_fdsk, lock, NAMED, mc_lock_fdsk(NULL)) \
    X(mc_write_auth_key_oem_prod, new_key, NOT_REFUSED, mc_write_auth_key_oem_prod(NULL)) \
    X(mc_write_config_oem_prod, new_key, NOT_REFUSED, mc_write_config_oem_prod(config, NULL)) \
    X(mc_build_knx_qr_string_human, serial_number, REFUSED_AS("Null Pointer: serial"), \
      mc_build_knx_qr_string_human(NULL, octets, chars)) \
    X(mc_build_knx_qr_string_human, fdsk, NAMED, mc_build_knx_qr_string_human(octets, NULL, chars)) \
    X(mc_build_knx_qr_string_human, text, NAMED, mc_build_knx_qr_string_human(octets, octets, NULL)) \
    X(mc_extract_knx_qr_string_human, text, NULL_STRING, \
      mc_extract_knx_qr_string_human(NULL, octets, octets)) \
    X(mc_extract_knx_qr_string_human, serial_number, REFUSED_AS("Null Pointer: serial"), \
      mc_extract_knx_qr_string_human(qr_text, NULL, octets)) \
    X(mc_extract_knx_qr_string_human, fdsk, NAMED, mc_extract_knx_qr_string_human(qr_text, octets, NULL)) \
    X(mc_encode_svg_string, text, NULL_STRING, \
      mc_encode_svg_string(NULL, chars, &capacity)) \
    X(mc_encode_svg_string, buffer, NAMED, mc_encode_svg_string(qr_text, NULL, &capacity)) \
    X(mc_encode_svg_string, length, NAMED, mc_encode_svg_string(qr_text, chars, NULL)) \
    X(mc_encode_ascii_string, text, NULL_STRING, \
      mc_encode_ascii_string(NULL, chars, &capacity)) \
    X(mc_encode_ascii_string, buffer, NAMED, mc_encode_ascii_string(qr_text, NULL, &capacity)) \
    X(mc_encode_ascii_string, length, NAMED, mc_encode_ascii_string(qr_text, chars, NULL)) \
    X(tarvo_sp_get_response_timeout, timeout, NAMED, tarvo_sp_get_response_timeout(sp, NULL)) \
    X(tarvo_sp_get_max_apdu_length, length, NAMED, tarvo_sp_get_max_apdu_length(sp, NULL)) \
    X(tarvo_sp_are_ext_memory_services_used, used, NAMED, tarvo_sp_are_ext_memory_services_used(sp, NULL)) \
    X(tarvo_sp_property_description_read, description, NAMED, \
      tarvo_sp_property_description_read(sp, 1, 1, 1, 1, NULL)) \
    X(tarvo_sp_prop_value_read, data, NAMED, tarvo_sp_prop_value_read(sp, 1, 1, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_prop_value_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_prop_value_read(sp, 1, 1, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_prop_value_write, data, NAMED, tarvo_sp_prop_value_write(sp, 1, 1, 1, 1, 1, NULL, 1)) \
    X(tarvo_sp_prop_value_write_without_verify, data, NAMED, \
      tarvo_sp_prop_value_write_without_verify(sp, 1, 1, 1, 1, 1, NULL, 1, octets, &capacity)) \
    X(tarvo_sp_prop_value_write_without_verify, response, NAMED, \
      tarvo_sp_prop_value_write_without_verify(sp, 1, 1, 1, 1, 1, octets, 1, NULL, &capacity)) \
    X(tarvo_sp_prop_value_write_without_verify, response_length, REFUSED_AS("Null Pointer: response length"), \
      tarvo_sp_prop_value_write_without_verify(sp, 1, 1, 1, 1, 1, octets, 1, octets, NULL)) \
    X(tarvo_sp_function_property_command, data, NAMED, \
      tarvo_sp_function_property_command(sp, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_sp_function_property_command, return_code, REFUSED_AS("Null Pointer: return code"), \
      tarvo_sp_function_property_command(sp, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_sp_function_property_command, response, NAMED, \
      tarvo_sp_function_property_command(sp, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_sp_function_property_command, response_length, REFUSED_AS("Null Pointer: response length"), \
      tarvo_sp_function_property_command(sp, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_sp_function_property_state_read, data, NAMED, \
      tarvo_sp_function_property_state_read(sp, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_sp_function_property_state_read, return_code, REFUSED_AS("Null Pointer: return code"), \
      tarvo_sp_function_property_state_read(sp, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_sp_function_property_state_read, response, NAMED, \
      tarvo_sp_function_property_state_read(sp, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_sp_function_property_state_read, response_length, REFUSED_AS("Null Pointer: response length"), \
      tarvo_sp_function_property_state_read(sp, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_sp_ext_prop_description_read, description, NAMED, \
      tarvo_sp_ext_prop_description_read(sp, 1, 1, 1, 1, 1, NULL)) \
    X(tarvo_sp_ext_prop_value_read, data, NAMED, tarvo_sp_ext_prop_value_read(sp, 1, 1, 1, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_ext_prop_value_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_ext_prop_value_read(sp, 1, 1, 1, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_ext_prop_value_write, data, NAMED, \
      tarvo_sp_ext_prop_value_write(sp, 1, 1, 1, 1, 1, 1, NULL, 1, octets)) \
    X(tarvo_sp_ext_prop_value_write, return_code, REFUSED_AS("Null Pointer: return code"), \
      tarvo_sp_ext_prop_value_write(sp, 1, 1, 1, 1, 1, 1, octets, 1, NULL)) \
    X(tarvo_sp_ext_prop_value_write_uncon, data, NAMED, \
      tarvo_sp_ext_prop_value_write_uncon(sp, 1, 1, 1, 1, 1, 1, NULL, 1)) \
    X(tarvo_sp_ext_function_property_command, data, NAMED, \
      tarvo_sp_ext_function_property_command(sp, 1, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_sp_ext_function_property_command, return_code, REFUSED_AS("Null Pointer: return code"), \
      tarvo_sp_ext_function_property_command(sp, 1, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_sp_ext_function_property_command, response, NAMED, \
      tarvo_sp_ext_function_property_command(sp, 1, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_sp_ext_function_property_command, response_length, REFUSED_AS("Null Pointer: response length"), \
      tarvo_sp_ext_function_property_command(sp, 1, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_sp_ext_function_property_state_read, data, NAMED, \
      tarvo_sp_ext_function_property_state_read(sp, 1, 1, 1, 1, NULL, 1, octets, octets, &capacity)) \
    X(tarvo_sp_ext_function_property_state_read, return_code, REFUSED_AS("Null Pointer: return code"), \
      tarvo_sp_ext_function_property_state_read(sp, 1, 1, 1, 1, octets, 1, NULL, octets, &capacity)) \
    X(tarvo_sp_ext_function_property_state_read, response, NAMED, \
      tarvo_sp_ext_function_property_state_read(sp, 1, 1, 1, 1, octets, 1, octets, NULL, &capacity)) \
    X(tarvo_sp_ext_function_property_state_read, response_length, REFUSED_AS("Null Pointer: response length"), \
      tarvo_sp_ext_function_property_state_read(sp, 1, 1, 1, 1, octets, 1, octets, octets, NULL)) \
    X(tarvo_sp_device_descriptor_type0_read, mask_version, REFUSED_AS("Null Pointer: mask version"), \
      tarvo_sp_device_descriptor_type0_read(sp, 1, NULL)) \
    X(tarvo_sp_device_descriptor_type2_read, descriptor, NAMED, tarvo_sp_device_descriptor_type2_read(sp, 1, NULL)) \
    X(tarvo_sp_restart_device_type1, error_code, REFUSED_AS("Null Pointer: error code"), \
      tarvo_sp_restart_device_type1(sp, 1, 1, 1, NULL, words)) \
    X(tarvo_sp_restart_device_type1, process_time, REFUSED_AS("Null Pointer: process time"), \
      tarvo_sp_restart_device_type1(sp, 1, 1, 1, octets, NULL)) \
    X(tarvo_is_ind_addr_free, is_free, REFUSED_AS("Null Pointer: is free"), tarvo_is_ind_addr_free(sp, 1, NULL)) \
    X(tarvo_sp_ind_addr_prog_mode_read, addresses, NAMED, tarvo_sp_ind_addr_prog_mode_read(sp, 1, NULL, &capacity)) \
    X(tarvo_sp_ind_addr_prog_mode_read, count, NAMED, tarvo_sp_ind_addr_prog_mode_read(sp, 1, words, NULL)) \
    X(tarvo_sp_ind_addr_sn_read, serial_number, REFUSED_AS("Null Pointer: serial number"), \
      tarvo_sp_ind_addr_sn_read(sp, NULL, words)) \
    X(tarvo_sp_ind_addr_sn_read, ind_addr, REFUSED_AS("Null Pointer: individual address"), \
      tarvo_sp_ind_addr_sn_read(sp, octets, NULL)) \
    X(tarvo_sp_ind_addr_sn_write, serial_number, REFUSED_AS("Null Pointer: serial number"), \
      tarvo_sp_ind_addr_sn_write(sp, NULL, 1)) \
    X(tarvo_sp_network_param_write_broadcast, value, NAMED, tarvo_sp_network_param_write_broadcast(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_network_param_write_systembroadcast, value, NAMED, \
      tarvo_sp_network_param_write_systembroadcast(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_system_network_param_write, value, NAMED, tarvo_sp_system_network_param_write(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_system_network_param_read, test_info, REFUSED_AS("Null Pointer: test info"), \
      tarvo_sp_system_network_param_read(sp, 1, 1, NULL, 1, 1, system_records, &capacity)) \
    X(tarvo_sp_system_network_param_read, records, NAMED, \
      tarvo_sp_system_network_param_read(sp, 1, 1, octets, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_system_network_param_read, count, NAMED, \
      tarvo_sp_system_network_param_read(sp, 1, 1, octets, 1, 1, system_records, NULL)) \
    X(tarvo_sp_domain_addr_prog_mode_read, records, NAMED, \
      tarvo_sp_domain_addr_prog_mode_read(sp, 1, NULL, &capacity)) \
    X(tarvo_sp_domain_addr_prog_mode_read, count, NAMED, \
      tarvo_sp_domain_addr_prog_mode_read(sp, 1, domain_records, NULL)) \
    X(tarvo_sp_domain_addr_prog_mode_write, domain_address, REFUSED_AS("Null Pointer: domain address"), \
      tarvo_sp_domain_addr_prog_mode_write(sp, NULL)) \
    X(tarvo_sp_domain_addr_sn_read, serial_number, REFUSED_AS("Null Pointer: serial number"), \
      tarvo_sp_domain_addr_sn_read(sp, NULL, words, octets)) \
    X(tarvo_sp_domain_addr_sn_read, ind_addr, REFUSED_AS("Null Pointer: individual address"), \
      tarvo_sp_domain_addr_sn_read(sp, octets, NULL, octets)) \
    X(tarvo_sp_domain_addr_sn_read, domain_address, REFUSED_AS("Null Pointer: domain address"), \
      tarvo_sp_domain_addr_sn_read(sp, octets, words, NULL)) \
    X(tarvo_sp_domain_addr_sn_write, serial_number, REFUSED_AS("Null Pointer: serial number"), \
      tarvo_sp_domain_addr_sn_write(sp, NULL, octets)) \
    X(tarvo_sp_domain_addr_sn_write, domain_address, REFUSED_AS("Null Pointer: domain address"), \
      tarvo_sp_domain_addr_sn_write(sp, octets, NULL)) \
    X(tarvo_sp_memory_read, data, NAMED, tarvo_sp_memory_read(sp, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_memory_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_memory_read(sp, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_memory_write, data, NAMED, tarvo_sp_memory_write(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_memory_write_without_verify, data, NAMED, \
      tarvo_sp_memory_write_without_verify(sp, 1, 1, NULL, 1, octets, &capacity)) \
    X(tarvo_sp_memory_write_without_verify, read_back, REFUSED_AS("Null Pointer: read-back"), \
      tarvo_sp_memory_write_without_verify(sp, 1, 1, octets, 1, NULL, &capacity)) \
    X(tarvo_sp_memory_write_without_verify, read_back_length, REFUSED_AS("Null Pointer: read-back length"), \
      tarvo_sp_memory_write_without_verify(sp, 1, 1, octets, 1, octets, NULL)) \
    X(tarvo_sp_user_memory_read, data, NAMED, tarvo_sp_user_memory_read(sp, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_user_memory_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_user_memory_read(sp, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_user_memory_write, data, NAMED, tarvo_sp_user_memory_write(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_user_memory_write_without_verify, data, NAMED, \
      tarvo_sp_user_memory_write_without_verify(sp, 1, 1, NULL, 1, octets, &capacity)) \
    X(tarvo_sp_user_memory_write_without_verify, read_back, REFUSED_AS("Null Pointer: read-back"), \
      tarvo_sp_user_memory_write_without_verify(sp, 1, 1, octets, 1, NULL, &capacity)) \
    X(tarvo_sp_user_memory_write_without_verify, read_back_length, REFUSED_AS("Null Pointer: read-back length"), \
      tarvo_sp_user_memory_write_without_verify(sp, 1, 1, octets, 1, octets, NULL)) \
    X(tarvo_sp_ext_memory_read, data, NAMED, tarvo_sp_ext_memory_read(sp, 1, 1, 1, NULL, &capacity)) \
    X(tarvo_sp_ext_memory_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_ext_memory_read(sp, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_ext_memory_write, data, NAMED, tarvo_sp_ext_memory_write(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_memory_block_read, memory_address, REFUSED_AS("Null Pointer: memory address"), \
      tarvo_sp_memory_block_read(sp, 1, NULL, 1, octets, &capacity)) \
    X(tarvo_sp_memory_block_read, data, NAMED, tarvo_sp_memory_block_read(sp, 1, &capacity, 1, NULL, &capacity)) \
    X(tarvo_sp_memory_block_read, data_length, REFUSED_AS("Null Pointer: length"), \
      tarvo_sp_memory_block_read(sp, 1, &capacity, 1, octets, NULL)) \
    X(tarvo_sp_memory_block_write, data, NAMED, tarvo_sp_memory_block_write(sp, 1, 1, NULL, 1)) \
    X(tarvo_sp_authorize_request, level, NAMED, tarvo_sp_authorize_request(sp, 1, 1, NULL)) \
    X(tarvo_sp_key_write, level, NAMED, tarvo_sp_key_write(sp, 1, NULL, 1)) \
    X(tarvo_sp_load_state_read, load_state, REFUSED_AS("Null Pointer: load state"), \
      tarvo_sp_load_state_read(sp, 1, 1, NULL)) \
    X(tarvo_sp_load_state_write, load_state, REFUSED_AS("Null Pointer: load state"), \
      tarvo_sp_load_state_write(sp, 1, 1, 1, NULL)) \
    X(tarvo_sp_load_state_write_ex, additional_info, REFUSED_AS("Null Pointer: additional information"), \
      tarvo_sp_load_state_write_ex(sp, 1, 1, 1, NULL, octets)) \
    X(tarvo_sp_load_state_write_ex, load_state, REFUSED_AS("Null Pointer: load state"), \
      tarvo_sp_load_state_write_ex(sp, 1, 1, 1, octets, NULL)) \
    X(tarvo_sp_read_prog_mode, prog_mode, REFUSED_AS("Null Pointer: programming mode"), \
      tarvo_sp_read_prog_mode(sp, 1, NULL)) \
    X(tarvo_sp_read_prog_mode_property_based, prog_mode, REFUSED_AS("Null Pointer: programming mode"), \
      tarvo_sp_read_prog_mode_property_based(sp, 1, NULL)) \
    X(tarvo_sp_read_prog_mode_memory_mapped, prog_mode, REFUSED_AS("Null Pointer: programming mode"), \
      tarvo_sp_read_prog_mode_memory_mapped(sp, 1, NULL)) \
    X(tarvo_sp_read_prog_mode_mask_based, prog_mode, REFUSED_AS("Null Pointer: programming mode"), \
      tarvo_sp_read_prog_mode_mask_based(sp, 1, 1, NULL))

/* Wraps each row's call in a function without parameters. The functions under test have many
   signatures, and the wrapper gives them one type that a table can hold. The row for tarvo_ap_send
   and telegram becomes call_tarvo_ap_send_telegram, which returns (int32_t)(tarvo_ap_send(ap,
   NULL, sizeof group_write)). The arguments are evaluated when the wrapper runs, not when the
   table is built, so ports, sim.port and server_address may be filled in by main. Two rows for the
   same function and parameter would define one name twice and not compile. */
#define CALL(function, parameter, outcome, call)                                                                     \
    static int32_t call_##function##_##parameter(void) { return (int32_t)(call); }
/* First of the two expansions of the row list. It defines the wrappers, which must come before the
   table because the second expansion takes their addresses. */
NULL_ROWS(CALL)
#undef CALL

typedef struct
{
    /* Made from the macro argument by the # operator, so it is spelled exactly as the function
       that the wrapper calls, and comparable with the names read from the headers. */
    const char* function;
    /* This has to be the name used in the header, for two reasons: the completeness check looks it
       up there, and for a NAMED outcome run_row puts it into the expected text. */
    const char* parameter;
    /* Held by value, from the braces that NAMED, ALLOWED and the other outcome macros expand to.
       They contain constants only, which a table with static storage needs. */
    outcome_t outcome;
    /* Makes the call with the one null pointer. It relies on reset_arguments having run before and
       on main's ports being set up, and takes nothing from the row itself. */
    int32_t (*call)(void);
} null_row;

/* Second use of the same arguments, this time as table data: {"tarvo_ap_send", "telegram", {...},
   call_tarvo_ap_send_telegram}. Both names and the wrapper come from one line of the list, so they
   cannot drift apart. The commas inside an outcome do no harm, because the preprocessor separates
   the arguments before it expands NAMED and the like. */
#define ROW(function, parameter, outcome, call) {#function, #parameter, outcome, call_##function##_##parameter},
/* Keeps the order of NULL_ROWS, which is also the order of execution. A new row is added to that
   list alone; the wrapper and the table entry follow from it. */
static const null_row rows[] = {NULL_ROWS(ROW)};
#undef ROW

/* Right for true arrays only. With a pointer, sizeof would give the pointer's size and the loops
   below would end at a wrong place, so pointer_parameters must reach this file as an array and not
   through a pointer. */
#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

/* Nonzero when both names agree. The parameter's name alone would not do: data, for one, occurs in
   dozens of functions, and a function with several pointers has a row for each of them. */
static int is_row(const null_row* row, const char* function, const char* parameter)
{
    return strcmp(row->function, function) == 0 && strcmp(row->parameter, parameter) == 0;
}

/* Compares the table with the list from the headers in both directions by plain search, without
   making a single call. Renaming a parameter in a header, say from count to size, shows up twice:
   the new name has no row, and the old row names no parameter. Each mismatch is one failed check
   with a line that names the pair, and the search goes on, so one run tells them all. */
static void every_pointer_parameter_has_a_row(void)
{
    /* Both are needed after the inner loops: where the inner index stops is the result of each
       search. */
    size_t i, j;
    /* First direction: each pointer parameter in the headers must have its row. This is what
       catches a newly exported function that nobody wrote a row for. */
    for (i = 0; i < COUNT(pointer_parameters); ++i)
    {
        /* No separate flag is kept. A match leaves the loop with j below the number of rows;
           without one j runs up to that number. */
        for (j = 0; j < COUNT(rows); ++j)
        {
            /* An entry of the header list is a pair of strings, the function at index 0 and the
               parameter at index 1. */
            if (is_row(&rows[j], pointer_parameters[i][0], pointer_parameters[i][1]))
                break;
        }
        /* True only after the break above. With three rows and no match j ends at 3, and 3 < 3
           fails the check. */
        if (!CHECK(j < COUNT(rows)))
            fprintf(stderr, "  no row gives %s a null %s\n", pointer_parameters[i][0], pointer_parameters[i][1]);
    }
    /* Second direction: each row must belong to a parameter that the headers still have. A row can
       compile and yet fail here, because the compiler does not compare the parameter name in the
       row with the declaration. */
    for (j = 0; j < COUNT(rows); ++j)
    {
        /* The same search with the roles exchanged: the row j is fixed and i tells whether an
           entry was found. */
        for (i = 0; i < COUNT(pointer_parameters); ++i)
        {
            /* Stops at the first entry that matches; a second one would change nothing, since only
               the existence of a match is checked. */
            if (is_row(&rows[j], pointer_parameters[i][0], pointer_parameters[i][1]))
                break;
        }
        /* Here i has reached the end of the header list when the row is left over. The message
           uses the row's own names, as there is no list entry to print. */
        if (!CHECK(i < COUNT(pointer_parameters)))
            fprintf(stderr, "  the row for %s(%s) names no pointer parameter of an exported function\n",
                    rows[j].function, rows[j].parameter);
    }
}

/* Runs one row from a fresh set of arguments and compares three things: the returned code, the
   number of recorded failures and the recorded text. The comparisons do not stop at the first
   difference, and a final line adds what the plain checks cannot tell, namely which function and
   parameter the numbers belong to. A failed row does not end the program; the next one starts from
   a new reset. */
static void run_row(const null_row* row)
{
    /* Declared for the whole function because text may point into it until the last comparison.
       The fixed part of the expected text has 37 characters, which leaves 90 for the parameter
       name and one for the terminator. */
    char named[128];
    /* The expected text, NULL for now if the row gives none. It is a copy of the pointer, so it
       can be replaced below while the constant row stays as it is. */
    const char* text = row->outcome.text;
    int32_t result;
    int ok;
    /* Must come directly before the call and not after it: the counters have to keep the row's
       result for the checks and the message below. */
    reset_arguments();
    /* The single call of the row. Everything after this line looks at its traces, so another
       library call placed between here and the checks could add to callback_calls and blur them. */
    result = row->call();
    /* Some functions take a null and go on to an exchange with the module, and how that ends is
       not fixed by the row. For them it is enough that the null itself was not refused; all other
       rows need the exact code. */
    if (row->outcome.code == ANY_BUT_NULL_POINTER)
        ok = CHECK(result != TARVO_ERROR_NULL_POINTER);
    else
        ok = CHECK_INT(result, row->outcome.code);
    /* The &= keeps an earlier failure while still making each comparison, which a && would skip.
       For a NAMED row exactly one callback call is due: none means a silent refusal, two mean that
       the same failure was reported twice. */
    if (row->outcome.recorded >= 0)
        ok &= CHECK_INT(callback_calls, row->outcome.recorded);
    /* Picks out the NAMED rows. REFUSED_AS has the same code but brings its text along, and
       ALLOWED has no text but another code, so neither of them gets a text built here. */
    if (row->outcome.text == NULL && row->outcome.code == TARVO_ERROR_NULL_POINTER)
    {
        /* For tarvo_ap_enum_usb_ex with a null count this gives "tarvoAccess exception: Null
           Pointer: count". Where the library uses another word, as with devices for the parameter
           groups of tarvo_ap_enum_ip_rout, the row has to spell it out with REFUSED_AS. */
        snprintf(named, sizeof named, "tarvoAccess exception: Null Pointer: %s", row->parameter);
        text = named;
    }
    /* Skipped for the outcomes without a text, such as ALLOWED, UNRECORDED and NOT_REFUSED. The
       text is asked for by the expected code; if the call returned another one, the code check has
       already failed. */
    if (text != NULL)
        ok &= CHECK_STR(text_of(row->outcome.code), text);
    /* Printed after any failed comparison. Unlike the check above, it asks for the text of the
       code that really came back, which tells why the call took another way than the row expects. */
    if (!ok)
        fprintf(stderr, "  %s with a null %s: code %d, %d failures recorded, text '%s'\n", row->function,
                row->parameter, (int)result, callback_calls, text_of(result));
}

/* Sets up all that the rows share, checks that the table is complete, runs the rows in order and
   takes everything down again. Failed checks during the set-up do not stop the run, except for the
   first one on which nothing depends being possible: a server that does not start ends the program
   at once. */
int main(void)
{
    size_t i;
    /* Comes before anything that may fail, because callback_calls and last_code are filled by this
       callback. One of the rows registers count_call again, with the same null user data as here,
       so the counting goes on for the rows after it. */
    tarvo_register_error_callback(count_call, NULL);
    /* The port is created first and opened in a step of its own; the other ports below are created
       in the same way but opened by the rows or not at all. */
    ap = tarvo_ap_create();
    /* The mock port lets the calls be made without a bus interface. Most rows are refused for the
       null before a port matters, but those with ALLOWED and the pure queries need one that is
       open. */
    CHECK_INT(tarvo_ap_open_mock(ap), TARVO_OK);
    /* Bound to the mock port, which therefore has to exist before and be released after it. */
    sp = tarvo_sp_create(ap);
    /* A valid handle is at least 1. With an invalid one the service port rows could fail because
       of the handle, and the result would say nothing about the null pointer. */
    CHECK(sp >= 1);
    /* Kept small for the NOT_REFUSED rows: nothing behind the mock port answers their requests,
       and with a long response time each of them could hold up the run. */
    CHECK_INT(tarvo_sp_set_response_timeout(sp, 50), TARVO_OK);
    /* The mc_ functions find their service port through this setting, so it must be made before
       the first of their rows and taken back before the port is released. */
    CHECK_INT(mc_set_sp(sp), TARVO_OK);
    /* Left unopened from here to its release; the rows that use it test settings made ahead of a
       connection. */
    closed_ap = tarvo_ap_create();
    /* Opened by the rows themselves, as the open is the call under test there. */
    tunnel_ap = tarvo_ap_create();
    /* Likewise opened by its two rows, on the loopback interface or with the interface left null. */
    routing_ap = tarvo_ap_create();
    /* Checked together, since an invalid handle among them would spoil the open rows in the same
       way. */
    CHECK(closed_ap >= 1 && tunnel_ap >= 1 && routing_ap >= 1);
    /* Provides a well-formed text for the extract and encode rows, so that the null output is the
       only thing wrong with those calls. It is made here once, and reset_arguments must leave
       qr_text alone for them to work. The serial number and the FDSK may both be read from octets
       because the buffer is longer than either. */
    CHECK_INT(mc_build_knx_qr_string_human(octets, octets, qr_text), TARVO_OK);
    /* The rows that let an interface be null need a server that accepts the tunnel. Without one
       they would fail for a reason that has nothing to do with null pointers, so the program gives
       up here instead of running part of the table. */
    if (knxnetip_sim_start(&sim, NULL) != 0)
    {
        knxnetip_sim_say_not_started();
        /* Returns a failure directly, because host_check_result reports on the checks made so far
           and those may all have passed. */
        return 1;
    }
    /* Possible only now, as the port is known once the server runs. The rows read the string when
       they are called, so writing it before the loop below is early enough. */
    snprintf(server_address, sizeof server_address, "127.0.0.1:%u", (unsigned)sim.port);

    /* Done before the calls, so that gaps in the table are named even if one of the calls below
       brings the program down. */
    every_pointer_parameter_has_a_row();
    /* Runs in table order, which matters for the rows that share tunnel_ap and routing_ap: each
       starts with the port in the state the previous one left. */
    for (i = 0; i < COUNT(rows); ++i)
        run_row(&rows[i]);

    /* Taken back first, so that the module functions no longer refer to the service port when it
       is released in the next step. */
    CHECK_INT(mc_remove_sp(), TARVO_OK);
    /* Released before the mock port it is bound to. Each release in this sequence has to return 1. */
    CHECK_INT(tarvo_sp_release(sp), 1);
    /* The callbacks that the registration rows left on this port have static functions and null or
       static user data, so nothing they refer to goes out of scope before this release. */
    CHECK_INT(tarvo_ap_release(ap), 1);
    /* No open and no close came before; the release has to work for a port that was only created
       and given settings. */
    CHECK_INT(tarvo_ap_release(closed_ap), 1);
    /* Released while the server is still running, so the tunnel's end has a partner to talk to. */
    CHECK_INT(tarvo_ap_release(tunnel_ap), 1);
    /* Needs no server, as routing goes to a multicast group, but it too is released before the
       error callback is removed. */
    CHECK_INT(tarvo_ap_release(routing_ap), 1);
    /* Comes after the release of the tunnel port. The returned 0 is checked, so trouble in
       stopping the server counts as a failure of the test too. */
    CHECK_INT(knxnetip_sim_stop(&sim), 0);
    /* Removed last of all, so that count_call stays registered as long as ports exist whose
       release might report a failure. */
    tarvo_register_error_callback(NULL, NULL);
    /* Turns all checks made so far into the exit status: those of the set-up, the completeness
       check, the rows and the releases. */
    return host_check_result();
}
