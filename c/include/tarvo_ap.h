#ifndef TARVO_AP_H
#define TARVO_AP_H

/*
 * Access ports of the C interface.
 *
 * An access port is the library's door to one KNX interface: a host creates it, gets an
 * integer handle back, opens a port on it (a KNX USB interface, a KNXnet/IP tunnel or routing
 * group, or a mock port without hardware), works with it and releases it. A handle stays valid until it is released; every
 * function that takes an unknown handle (never created, or released) fails with
 * TARVO_ERROR_UNKNOWN_ACCESS_PORT, whose text names it ("Unknown access-port handle 5").
 *
 * Results: a status function returns 0 or the code of its failure (tarvo_error.h); a value
 * function returns its value, or its failure value (-1 for tarvo_ap_create, 0 for the others)
 * when it fails. Either way a failure is recorded as tarvo_error.h describes: its text can be
 * read back by code, and the error callback gets the code before the call returns.
 *
 * The functions may be called from several threads at once, also on the same handle; a
 * handle released on one thread while another still uses it stays usable until that call
 * returns.
 *
 * The end of the process: when it ends (exit, or the return from main) while no call of the
 * library and no callback is using an access port or a service port, the library unbinds the
 * service ports and closes the access ports still open (a tunnel ends with its disconnect)
 * before the exit handlers that the host registered before its first call of the library. When
 * another thread is still inside such a call 250 ms later (a read waiting for a device, say),
 * the library leaves its ports as they are, so that the process ends then and not at the end
 * of the call's time-out; the system closes the sockets and devices, and a server drops the
 * tunnel at its own time-out. Either way nothing of the library is destroyed at exit: a thread
 * still in a call, a callback and the library's own threads go on finding everything they use
 * until the process is gone.
 *
 * Forking: the end of the process belongs to the process in which the library was first used
 * (for the ports: the first use of an access port, a service port or the module configuration;
 * for the log output: its first set-up), whose threads it started. A child forked from that
 * process (or from one of its children) has copies of the handles, but none of the library's
 * threads, and the connections are its parent's. POSIX allows a child of a process with
 * threads only async-signal-safe functions until it calls exec, and the library's functions
 * are none of them: such a child calls none of them. Its end does nothing of the library's: no
 * port is closed or disconnected, no thread is joined or waited for, no callback is called. So
 * exit in the child, after a failed exec say, ends at once as far as the library goes, and the
 * parent's tunnels, ports and log output stay as they are. _exit is the end POSIX allows the
 * child; exit also runs the host's exit handlers and the end of the runtime, which are the
 * host's to make safe there.
 *
 * Loading and unloading: once loaded, the library stays in the process until the process ends.
 * dlclose leaves it loaded (it is linked with "-z nodelete"), and a later dlopen gets the same
 * library, with its handles, settings, log output and threads as they were.
 */

#include "tarvo_export.h"

#include <stdbool.h>
#include <stdint.h>

TARVO_C_BEGIN

/** The KNX data-security setting of an access port; this build provides no data security. */
typedef struct data_sec_t
{
    uint8_t value[4];
} data_sec_t;

/** A new access port without a port; value: its handle, -1 on failure. */
TARVO_EXPORT int32_t tarvo_ap_create(void);

/**
 * Closes the access port's port and releases the handle; value: 1 when released, 0 for an
 * unknown handle (recorded as no failure) or on failure.
 */
TARVO_EXPORT int32_t tarvo_ap_release(int32_t ap);

/**
 * Opens the KNX USB interface at this position of the list of interfaces found (from 0),
 * closing the port that is open first; status. When the open fails, the access port keeps
 * its previous port, closed.
 */
TARVO_EXPORT int32_t tarvo_ap_open_usb(int32_t ap, uint32_t index);

/*
 * KNXnet/IP. A tunnelling open asks the server for its description first (over UDP, to its
 * control endpoint; a server that demands secure tunnelling or secure device management is
 * refused with 0x1000 "Security is not supported") and then connects the tunnel over the
 * transport that description allows: over TCP, to the same port, when the server names core
 * version 2 or later (such a server offers tunnelling over UDP and TCP, and TCP is taken), over
 * UDP when it names core version 1. Over UDP the server acknowledges every telegram and one
 * without acknowledgement is sent again (three attempts); over TCP the stream carries them
 * without acknowledgements. A routing open joins a KNXnet/IP routing multicast group. Each closes the port that is open first and, when the
 * open fails, keeps the previous port, closed, as tarvo_ap_open_usb does.
 *
 * Addresses are texts: the server's IPv4 address (or host name), the address of the local
 * network interface to use (null: "0.0.0.0", any interface) and the multicast group (null:
 * "224.0.23.12"). A null server address fails with TARVO_ERROR_UNKNOWN; a server address that
 * does not resolve fails with TARVO_ERROR_NETWORK; both before the port that is open is
 * touched. In NAT mode the server answers to the address and port its requests come from.
 */

/**
 * Opens a tunnel to the server; status. The address may carry the server port after a colon
 * ("192.168.1.10:3672"); without one, or with port 0, the server port is the tunnelling port's
 * own, 3671. A port text that is not a decimal number of at most 65535 fails with
 * TARVO_ERROR_LIBRARY ("Not a valid port number") before the port that is open is touched.
 */
TARVO_EXPORT int32_t tarvo_ap_open_ip(int32_t ap, const char* server_address);

/** As tarvo_ap_open_ip, through the local interface of that address; status. */
TARVO_EXPORT int32_t tarvo_ap_open_ip_ex(int32_t ap, const char* server_address, const char* iface_address);

/** As tarvo_ap_open_ip_ex, in NAT mode; status. */
TARVO_EXPORT int32_t tarvo_ap_open_ip_nat(int32_t ap, const char* server_address, const char* iface_address);

/**
 * Opens a tunnel to the server at that port (0: the tunnelling port's own, 3671) through the
 * local interface; status. The address is taken as it is (no port is read from it).
 */
TARVO_EXPORT int32_t tarvo_ap_open_ip_tunn(int32_t ap, const char* server_address, uint16_t server_port,
                                           const char* iface_address);

/** As tarvo_ap_open_ip_tunn, in NAT mode; status. */
TARVO_EXPORT int32_t tarvo_ap_open_ip_tunn_nat(int32_t ap, const char* server_address, uint16_t server_port,
                                               const char* iface_address);

/**
 * Opens a routing port on the multicast group (port 3671) through the local interface;
 * status. Secure routing is not provided: with `secure` set the call fails with 0x1000
 * ("Security is not supported") before the port that is open is touched.
 */
TARVO_EXPORT int32_t tarvo_ap_open_ip_rout(int32_t ap, const char* multicast_address, const char* iface_address,
                                           bool secure);

/*
 * Interfaces. The enumerations list the interfaces reachable now: KNX USB interfaces, and the
 * KNXnet/IP tunnelling servers and routing groups that answer a search on every local network
 * (each search lasts until 500 ms pass without an answer). The record functions take an array
 * and its capacity in records through `count`: on success `count` holds the number of records
 * written, the first of those found, in the order found; more found than the array holds is
 * no failure (a warning is logged). Nothing found gives count 0 and leaves the array as it was.
 * A null count, a null record, or a null array with a capacity above 0 fails with
 * TARVO_ERROR_NULL_POINTER. On failure count keeps its value and the records written before the
 * failure stay.
 *
 * Text fields are NUL-terminated, cut to their size - 1 characters, zero-filled behind.
 */

/** One KNX USB interface (16 bytes). */
typedef struct usb_dev_t
{
    uint16_t ind_addr;    /* offset 0: individual address; 0 when not read */
    uint16_t media_types; /* offset 2: KNX media bits (TP 2, PL 4, RF 16, IP 32); 0 when not read */
    uint32_t index;       /* offset 4: the index tarvo_ap_open_usb takes */
    uint32_t vendor_id;   /* offset 8: USB vendor id */
    uint32_t product_id;  /* offset 12: USB product id */
} usb_dev_t;

/** One tunnelling slot of a server: its individual address and its status bits as the server
    reports them (1 free, 2 authorised, 4 usable). */
typedef struct ip_tunn_slot_t
{
    uint16_t ind_addr; /* offset 0 */
    uint16_t status;   /* offset 2 */
} ip_tunn_slot_t;

/** The number of slots an ip_tunn_dev_t holds. */
#define TARVO_IP_TUNN_MAX_SLOTS 63

/** One KNXnet/IP tunnelling server (426 bytes). */
typedef struct ip_tunn_dev_t
{
    char ip_address[16];        /* offset 0: the server's IPv4 address */
    char iface_address[16];     /* offset 16: the local interface that reaches it */
    char dev_name[121];         /* offset 32: the device name (at most 120 characters) */
    uint8_t reserved;           /* offset 153: not written */
    uint16_t ind_addr;          /* offset 154: the server's individual address */
    uint8_t mac_address[6];     /* offset 156 */
    uint8_t serial_no[6];       /* offset 162: KNX serial number */
    uint8_t prog_mode;          /* offset 168: 1 in programming mode */
    uint8_t security_supported; /* offset 169: 1 when the server reports KNXnet/IP security */
    uint8_t tunneling_secure;   /* offset 170: 1 when its tunnelling is secured */
    uint8_t management_secure;  /* offset 171: 1 when its device management is secured */
    uint16_t slot_count;        /* offset 172: valid entries of slots, 0 to 63 */
    ip_tunn_slot_t slots[TARVO_IP_TUNN_MAX_SLOTS]; /* offset 174: entries past slot_count are not written */
} ip_tunn_dev_t;

/** One KNXnet/IP routing group as seen on one local interface (36 bytes). */
typedef struct ip_rout_info_t
{
    char multicast_address[16]; /* offset 0: the group */
    char iface_address[16];     /* offset 16: the local interface it was seen on */
    uint32_t routing_devices;   /* offset 32: routing devices found in the group there */
} ip_rout_info_t;

#ifndef __cplusplus
#include <stddef.h>
_Static_assert(sizeof(usb_dev_t) == 16, "usb_dev_t is 16 bytes");
_Static_assert(offsetof(usb_dev_t, media_types) == 2 && offsetof(usb_dev_t, index) == 4 &&
                   offsetof(usb_dev_t, vendor_id) == 8 && offsetof(usb_dev_t, product_id) == 12,
               "usb_dev_t fields");
_Static_assert(sizeof(ip_tunn_dev_t) == 426, "ip_tunn_dev_t is 426 bytes");
_Static_assert(offsetof(ip_tunn_dev_t, iface_address) == 16 && offsetof(ip_tunn_dev_t, dev_name) == 32 &&
                   offsetof(ip_tunn_dev_t, reserved) == 153 && offsetof(ip_tunn_dev_t, ind_addr) == 154 &&
                   offsetof(ip_tunn_dev_t, mac_address) == 156 && offsetof(ip_tunn_dev_t, serial_no) == 162 &&
                   offsetof(ip_tunn_dev_t, prog_mode) == 168 && offsetof(ip_tunn_dev_t, security_supported) == 169 &&
                   offsetof(ip_tunn_dev_t, tunneling_secure) == 170 &&
                   offsetof(ip_tunn_dev_t, management_secure) == 171 && offsetof(ip_tunn_dev_t, slot_count) == 172 &&
                   offsetof(ip_tunn_dev_t, slots) == 174,
               "ip_tunn_dev_t fields");
_Static_assert(sizeof(ip_rout_info_t) == 36, "ip_rout_info_t is 36 bytes");
_Static_assert(offsetof(ip_rout_info_t, iface_address) == 16 && offsetof(ip_rout_info_t, routing_devices) == 32,
               "ip_rout_info_t fields");
#endif

/**
 * Value: the number of KNX USB interfaces found, each opened briefly to read its settings; 0
 * when none is found or on failure.
 */
TARVO_EXPORT int32_t tarvo_ap_enum_usb(int32_t ap);

/**
 * The KNX USB interfaces, each opened briefly to read its individual address (0 when that read
 * fails) and media; status. It needs no access port.
 */
TARVO_EXPORT int32_t tarvo_ap_enum_usb_ex(usb_dev_t* devices, uint32_t* count);

/** The KNX USB interfaces without opening them: ind_addr and media_types are 0; status. It
    needs no access port. */
TARVO_EXPORT int32_t tarvo_ap_only_enum_usb(usb_dev_t* devices, uint32_t* count);

/** The KNXnet/IP tunnelling servers on the local networks, each with its description; status. */
TARVO_EXPORT int32_t tarvo_ap_enum_ip_tunn(int32_t ap, ip_tunn_dev_t* devices, uint32_t* count);

/**
 * The description of the KNXnet/IP server at that address and port (its control endpoint,
 * 3671 for most servers), asked through the local interface (null: any), into one record;
 * status. A null address fails with TARVO_ERROR_UNKNOWN; a server that does not answer (three
 * requests, 4 s each) with TARVO_ERROR_LIBRARY ("No answer from device ...").
 */
TARVO_EXPORT int32_t tarvo_ap_read_ip_tunn_device_info(int32_t ap, const char* server_address, uint16_t server_port,
                                                       const char* iface_address, ip_tunn_dev_t* device);

/** The KNXnet/IP routing groups on the local networks, one record per group and interface; status. */
TARVO_EXPORT int32_t tarvo_ap_enum_ip_rout(int32_t ap, ip_rout_info_t* groups, uint32_t* count);

/** Serial FT1.2 ports are not provided by this build: status 4099 for every known handle. */
TARVO_EXPORT int32_t tarvo_ap_open_serial_ft12(int32_t ap, const char* device);

/** Mino serial ports are not provided by this build: status 4099 for every known handle. */
TARVO_EXPORT int32_t tarvo_ap_open_mino_serial(int32_t ap, const char* device);

/** Opens a mock port, a port without hardware, as tarvo_ap_open_usb opens an interface; status. */
TARVO_EXPORT int32_t tarvo_ap_open_mock(int32_t ap);

/** Closes the port; status. The access port and its registrations stay. */
TARVO_EXPORT int32_t tarvo_ap_close(int32_t ap);

/** Value: 1 while a port is open, 0 when none is open or on failure. */
TARVO_EXPORT int32_t tarvo_ap_is_open(int32_t ap);

/* KNX data security and keyrings are not provided by this build: these three fail with
   TARVO_ERROR_LIBRARY for every known handle and touch no setting. */
TARVO_EXPORT int32_t tarvo_ap_set_keyring(int32_t ap, int32_t keyring);
TARVO_EXPORT int32_t tarvo_ap_set_data_sec(int32_t ap, data_sec_t setting);
TARVO_EXPORT int32_t tarvo_ap_get_data_sec(int32_t ap, data_sec_t* setting);

/* The data-security sequence numbers: TARVO_ERROR_NOT_PROVIDED for every known handle, without
   a record or an error callback; the sequence number is not read. */
TARVO_EXPORT int32_t tarvo_ap_set_data_sec_own_seq_num(int32_t ap, const uint8_t* sequence_number);
TARVO_EXPORT int32_t tarvo_ap_set_data_sec_device_seq_num(int32_t ap, uint16_t ind_addr, const uint8_t* sequence_number);

/*
 * Callbacks. An access port calls the host through the functions it registers: any number of
 * telegram callbacks, each under its own key, one event callback and one packet-trace
 * function. They may be set before a port is opened, take effect with every open and stay
 * registered across close and later opens, until they are removed or replaced or the handle
 * is released.
 *
 * Threads: telegram callbacks run on the notification worker of the port's layer chain;
 * data-secure telegram callbacks, the event callback and the packet-trace function run on
 * the port's notification worker (and the error callback on the thread whose call failed,
 * tarvo_error.h). They are never called on a thread of a host call, and callbacks on the two
 * workers may run at the same time. No lock of the library is held while they run: each may
 * call any function of the library, also on its own access port (ask whether it is open, close
 * it, open it again, release its own handle, remove or register callbacks). A call that waits
 * for a received telegram (tarvo_ap_receive, tarvo_ap_read_group_object) made on the port's own
 * notification worker can only end with its time-out, since the telegram would be handed over
 * by that worker. The pointers a callback receives are valid only during the call.
 *
 * Events of an open and a close: no event of a port is lost; every one reaches the event
 * callback, however long the callbacks take. An open returns after events 1 and 2 (a tunnel's
 * open also after those of its connection, which the port passes on), a close after events 3
 * and 4, have reached the event callback; an open on an open port closes it first, and its
 * events 3 and 4 come before 1 and 2 of the new port. The call waits for them after it has let
 * go of the access port, so the event callback may meanwhile call any function on it, and it
 * waits as long as a callback that is busy takes (a close made while the event callback runs
 * a read waits for that read). The events of an open reach the callback only once the access
 * port holds the port being opened: at each of them tarvo_ap_is_open, the functions on the
 * open port and a service port created there (tarvo_sp_create) all have the new port, open.
 * Two cases cannot wait, and the call returns before the events, which come once the callback
 * in the way has returned: a call made on the port's own notification worker (inside the
 * event callback, a data-secure telegram callback or the packet-trace function), which would
 * wait for itself, and a call made inside a callback of one access port while the callback of
 * the other port, whose events it waits for, itself waits for a call on the first (two event
 * callbacks that close or open each other's access ports). Then a close returns before events
 * 3 and 4 of that port; an open returns after the events of the new port, and events 3 and 4
 * of the port it closed come after them; a release returns before events 3 and 4, and its
 * callbacks end only once these have reached the event callback.
 *
 * Ending a callback. Once tarvo_ap_remove_telegram_callback, tarvo_set_event_callback,
 * tarvo_ap_set_packet_trace_callback or tarvo_ap_release returns, the function it removed or
 * replaced is never called again (but for events 3 and 4 of a release that could not wait
 * for them, above). Made outside the callbacks, each of these calls first waits
 * for a call of that function running on a library thread, so that once it returns the
 * function runs nowhere and its user data may go. Made inside a callback (telegram, event or
 * packet trace, or the error callback of a call made there), it does not wait, since the call
 * running on the other notification worker may itself be waiting for this callback: the
 * function it ended may then still be running on the other worker when it returns, and its
 * user data may go only once that call has returned, which the function itself has to tell.
 * A call made from inside the function itself never waits for itself.
 */

/** A received telegram in cEMI form, its length and the user data of the registration. */
typedef void (*tarvo_telegram_callback_t)(const uint8_t* telegram, uint32_t length, void* user_data);

/**
 * An event of the access port's port: 0 error, 1 opening, 2 opened, 3 closing, 4 closed,
 * 5 connection terminated, 6 bus connected, 7 bus disconnected, 8 local reset, 9 telegram
 * received, 10 confirmation received, 11 confirmation time-out, 12 property modified,
 * 13 connect indication, 14 disconnect indication; with the access port's handle.
 */
typedef void (*tarvo_event_callback_t)(int32_t ap, uint32_t event, void* user_data);

/** The bytes of a packet the port received (direction 0) or sent (direction 1). */
typedef void (*tarvo_packet_trace_callback_t)(const uint8_t* bytes, uint32_t length, int32_t direction,
                                              void* user_data);

/**
 * Registers a callback for every telegram the access port receives (after its layer chain),
 * data-secure ones included; status. The key, written before the callback can be called,
 * differs from every handle and key the process has handed out (until the counter wraps after
 * 2147483647 keys). Callbacks are called in the order of their keys, so in the order of
 * registration. A null callback or key fails with TARVO_ERROR_NULL_POINTER and registers
 * nothing.
 */
TARVO_EXPORT int32_t tarvo_ap_register_telegram_callback(int32_t ap, tarvo_telegram_callback_t callback,
                                                         void* user_data, uint32_t* key);

/** As tarvo_ap_register_telegram_callback, for the KNX Data Security telegrams (APCI 0x3F1) only. */
TARVO_EXPORT int32_t tarvo_ap_register_sec_telegram_callback(int32_t ap, tarvo_telegram_callback_t callback,
                                                             void* user_data, uint32_t* key);

/** Removes the callback of the key; status 0 also for a key that is not registered here. */
TARVO_EXPORT int32_t tarvo_ap_remove_telegram_callback(int32_t ap, uint32_t key);

/**
 * Traces the packets of the open port from now on, both directions; status. The trace stays
 * with that port: after another open it reports nothing until it is connected again. Without
 * an open port it fails with 0x1002.
 */
TARVO_EXPORT int32_t tarvo_ap_packet_trace_connect(int32_t ap);

/** Stops the trace; status. The trace function stays set. */
TARVO_EXPORT int32_t tarvo_ap_packet_trace_disconnect(int32_t ap);

/**
 * Sets the packet-trace function, replacing the one before; a null callback removes it; status.
 * The function gets the bytes unchanged, one packet at a time. Without one the trace writes a
 * hexadecimal dump of each packet to the log, which shows only what it can place as a whole,
 * known telegram or KNXnet/IP datagram: key material in it (keys, authorisation codes, FDSKs)
 * shows as "**" an octet, and octets it cannot place (a telegram or datagram whose lengths do
 * not add up, of an unknown kind, or cut short) are hidden, the dump saying how many, as in
 * "(12 octets hidden)". Over a TCP tunnel whose server sent octets that start no datagram, the
 * frames read behind them, and their telegrams, are hidden whole until the octets that have
 * arrived end with a whole frame.
 */
TARVO_EXPORT int32_t tarvo_ap_set_packet_trace_callback(int32_t ap, tarvo_packet_trace_callback_t callback,
                                                        void* user_data);

/**
 * Sets the event callback of the access port, replacing the one before; a null callback
 * switches events off; status. The callback receives events 1 and 2 of every open that
 * follows, and 3 and 4 of every close, before the open or close returns (except for a call
 * that cannot wait for them, see Callbacks above, when they come after it).
 */
TARVO_EXPORT int32_t tarvo_set_event_callback(int32_t ap, tarvo_event_callback_t callback, void* user_data);

/*
 * Traffic. Telegrams are cEMI byte strings (see the telegram inspection below). Every function
 * here needs an open port and fails with 0x1002 ("Access Port is not open") without one; the
 * status functions return 0 or the code of their failure, tarvo_ap_receive and
 * tarvo_ap_read_group_object the number of octets they copied, 0 on failure (recorded).
 *
 * Group values are passed as their octets and their length in bits: a value of up to 6 bits
 * travels in the low 6 bits of the APCI octet (only the first octet is read), a longer one as
 * its first (length / 8) whole octets after the APCI octet. A value of 2040 bits or more
 * fails with TARVO_ERROR_RANGE before it is read; a null value with TARVO_ERROR_NULL_POINTER.
 * The group services send an L_Data.req from the port's own address through the port's layer
 * chain, one at a time per port, and return once the port has sent it: a failure to send (for
 * example 0x100A when the interface does not confirm the telegram) is returned.
 */

/** Sends the cEMI telegram as it is through the port; status. Null or empty: 0x1000. */
TARVO_EXPORT int32_t tarvo_ap_send(int32_t ap, const uint8_t* telegram, uint32_t length);

/** Sends a GroupValue_Write of the value to the group address; status. */
TARVO_EXPORT int32_t tarvo_ap_group_write(int32_t ap, uint16_t group_address, const uint8_t* value,
                                          uint32_t length_in_bits);

/** Sends a GroupValue_Read to the group address; status. It does not wait for the answer, which
    comes through the telegram callbacks and the receive queue. */
TARVO_EXPORT int32_t tarvo_ap_group_read(int32_t ap, uint16_t group_address);

/** Sends a GroupValue_Response of the value to the group address; status. */
TARVO_EXPORT int32_t tarvo_ap_group_response(int32_t ap, uint16_t group_address, const uint8_t* value,
                                             uint32_t length_in_bits);

/**
 * Sends a GroupValue_Read to the group address and waits up to timeout_ms for an L_Data.ind
 * GroupValue_Response to it, from any source; value: the length of the whole answer telegram
 * copied to the buffer. No answer in time gives 0 without a record; an answer longer than the
 * buffer gives 0 and records 0x1000 ("ReadGroupObject: Buffer Overflow"); a null buffer
 * records TARVO_ERROR_NULL_POINTER.
 */
TARVO_EXPORT int32_t tarvo_ap_read_group_object(int32_t ap, uint16_t group_address, uint8_t* buffer,
                                                uint32_t buffer_size, uint32_t timeout_ms);

/**
 * Switches the receive queue of the open port on or off; status. While it is on, every
 * telegram the port receives is also queued (at most 255 wait; more are dropped); switching
 * off stops the queuing, and what is queued stays. Every open starts with the queue off.
 */
TARVO_EXPORT int32_t tarvo_ap_enable_queue(int32_t ap, bool enable);

/**
 * Takes the oldest telegram of the receive queue, waiting up to timeout_ms for one; value: its
 * length, copied to the buffer. No telegram in time records TARVO_ERROR_TIMEOUT and gives 0;
 * a telegram longer than the buffer stays in the queue, records 0x1000 ("Receive: Buffer
 * Overflow") and gives 0; a null buffer records TARVO_ERROR_NULL_POINTER and takes nothing.
 * Several threads may receive at once: each telegram goes to one of them. It never holds up
 * the other functions of the access port.
 */
TARVO_EXPORT int32_t tarvo_ap_receive(int32_t ap, uint8_t* buffer, uint32_t buffer_size, uint32_t timeout_ms);

/*
 * Settings of the port. Every function here is a status function and writes its result
 * only on success; a null result or input pointer fails with TARVO_ERROR_NULL_POINTER
 * ("Null Pointer: " and the name of the parameter) before anything is asked or stored.
 *
 * The settings of the open port need an open port (otherwise 0x1002, "Access Port is not
 * open"); those of one port kind fail with 0x1000 on a port of another kind: "Tunneling port
 * required", "Routing port required", "FT1.2 SerialPort or Routing port required" (the
 * destination filter) or "USB port required". A getter asks the interface only when the port
 * has no value cached; a setter writes the interface and then caches the value. Addresses
 * are 16-bit KNX individual addresses.
 */

/** The port's layer (1 link layer, 2 busmonitor, 4 raw, ...), its low 16 bits; status. */
TARVO_EXPORT int32_t tarvo_ap_get_layer(int32_t ap, uint16_t* layer);
/** Switches the interface to the layer; status (0x1005 for a layer the port does not support). */
TARVO_EXPORT int32_t tarvo_ap_set_layer(int32_t ap, uint16_t layer);
/** The interface's individual address; status. */
TARVO_EXPORT int32_t tarvo_ap_get_ind_addr(int32_t ap, uint16_t* ind_addr);
TARVO_EXPORT int32_t tarvo_ap_set_ind_addr(int32_t ap, uint16_t ind_addr);
/** The 6-octet RF domain address; status. An address of another length: 0x1000 ("Invalid Rf
    Domain Address format"), the buffer untouched. */
TARVO_EXPORT int32_t tarvo_ap_get_rf_domain_addr(int32_t ap, uint8_t* rf_domain_addr);
/** Writes the 6 octets as the RF domain address; status. */
TARVO_EXPORT int32_t tarvo_ap_set_rf_domain_addr(int32_t ap, const uint8_t* rf_domain_addr);
/** The 6-octet serial number; status. Another length: 0x1000 ("Invalid Serial Number format"). */
TARVO_EXPORT int32_t tarvo_ap_get_serial_no(int32_t ap, uint8_t* serial_no);
TARVO_EXPORT int32_t tarvo_ap_set_serial_no(int32_t ap, const uint8_t* serial_no);
/** The individual address of the tunnel (tunnelling ports); status. */
TARVO_EXPORT int32_t tarvo_ap_get_tunnel_ind_addr(int32_t ap, uint16_t* ind_addr);
TARVO_EXPORT int32_t tarvo_ap_set_tunnel_ind_addr(int32_t ap, uint16_t ind_addr);
/**
 * The additional individual addresses of the tunnelling server; status. count: in, the
 * capacity of ind_addrs in entries; out, the entries written. An empty list gives count 0
 * whatever the capacity; a list longer than the capacity fails with
 * TARVO_ERROR_BUFFER_TOO_SMALL and leaves both untouched.
 */
TARVO_EXPORT int32_t tarvo_ap_get_additional_ind_addr(int32_t ap, uint16_t* ind_addrs, uint32_t* count);
/** Writes the first count addresses as the whole list (count 0: an empty list); status. */
TARVO_EXPORT int32_t tarvo_ap_set_additional_ind_addr(int32_t ap, const uint16_t* ind_addrs, uint16_t count);
/** Whether a routing port passes on only telegrams to its own addresses; status. */
TARVO_EXPORT int32_t tarvo_ap_get_filter_dest_addr(int32_t ap, bool* enabled);
TARVO_EXPORT int32_t tarvo_ap_set_filter_dest_addr(int32_t ap, bool enabled);
/** Whether the port drops KNX RF telegrams of other domains; status. */
TARVO_EXPORT int32_t tarvo_ap_get_filter_rf_domain_addr(int32_t ap, bool* enabled);
TARVO_EXPORT int32_t tarvo_ap_set_filter_rf_domain_addr(int32_t ap, bool enabled);
/**
 * The bus state of a USB interface: 0 unknown, 1 bus disconnected, 2 bus connected; status.
 * With use_cached the state the port learnt last, without any exchange; otherwise the
 * interface is asked first. Without a port, or on a port of another kind: 0x1000 ("USB port
 * required"); a closed USB port: 0x1002.
 */
TARVO_EXPORT int32_t tarvo_ap_get_bus_state(int32_t ap, bool use_cached, uint32_t* bus_state);
/** The longest APDU the interface carries; status. */
TARVO_EXPORT int32_t tarvo_ap_get_max_apdu_length(int32_t ap, uint32_t* length);

/*
 * Security settings of KNXnet/IP ports. The setters store pending settings: they need the
 * port closed (otherwise 0x1000, "Access Port is not closed"), and what they store is used by
 * every port the access port opens afterwards, of any kind, until another value replaces it.
 * A null text fails with TARVO_ERROR_UNKNOWN and stores nothing. The password, the
 * authentication code and the backbone key are never logged and are wiped when the access
 * port is released.
 */

/** Whether the open tunnel is secured; status. */
TARVO_EXPORT int32_t tarvo_ap_is_ip_tunn_secure(int32_t ap, bool* secure);
TARVO_EXPORT int32_t tarvo_ap_set_ip_tunn_auth_code(int32_t ap, const char* auth_code);
/** The password and the user id, together; status. */
TARVO_EXPORT int32_t tarvo_ap_set_ip_tunn_credentials(int32_t ap, uint8_t user_id, const char* password);
/** The individual address the next tunnel asks the server for (0: any); status. */
TARVO_EXPORT int32_t tarvo_ap_set_ip_tunn_requested_ia(int32_t ap, uint16_t ind_addr);
TARVO_EXPORT int32_t tarvo_ap_set_ip_tunn_user_id(int32_t ap, uint8_t user_id);
/**
 * The user id of the open tunnel; without an open tunnel the pending one, else 1, the
 * default; status. An open or closed port of another kind: 0x1000 ("Tunneling port
 * required").
 */
TARVO_EXPORT int32_t tarvo_ap_get_ip_tunn_user_id(int32_t ap, uint8_t* user_id);
/** The routing backbone key as hexadecimal text, two digits an octet (a last single digit is an
    octet of its own); the digits are not checked; status. */
TARVO_EXPORT int32_t tarvo_ap_set_ip_rout_backbone_key(int32_t ap, const char* backbone_key);
/** Whether the routing port, open or closed, is secured (never in this build); without a port
    or on another kind: 0x1000 ("Routing port required"). */
TARVO_EXPORT int32_t tarvo_ap_is_ip_rout_secure(int32_t ap, bool* secure);

/*
 * Local device management of the interface itself over cEMI: properties of its interface
 * objects read and written, and its function properties run, by local management messages
 * that the interface answers without the bus. Each waits up to 1000 ms for the interface's
 * confirmation: none gives 4119, a negative or unmatched read 4118, a refused write 4104.
 * Interfaces driven over EMI1 or EMI2 fail with 0x1000 ("Unsupported"). The object instance
 * and the property id are cut to their low 8 bits; more than 15 elements and a start index
 * above 4095 fail with TARVO_ERROR_LIBRARY before anything is sent. An input of length 0 may
 * be null. Status functions; the lengths are in/out: in, the capacity, out, the octets
 * written. A result longer than the capacity fails with TARVO_ERROR_BUFFER_TOO_SMALL and
 * leaves buffer and length untouched.
 */

/** The elements' octets as the interface sends them; an answer without data gives length 0. */
TARVO_EXPORT int32_t tarvo_ap_m_prop_read(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                          uint16_t property_id, uint8_t number_of_elements, uint16_t start_index,
                                          uint8_t* data, uint32_t* data_length);
/** Writes the octets; result is set to 0 when the interface confirms, untouched otherwise. */
TARVO_EXPORT int32_t tarvo_ap_m_prop_write(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                           uint16_t property_id, uint8_t number_of_elements, uint16_t start_index,
                                           const uint8_t* data, uint32_t data_length, uint8_t* result);
/** Runs the function property with the input; the return code is written also when the result
    data does not fit. */
TARVO_EXPORT int32_t tarvo_ap_m_func_prop_command(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                                  uint16_t property_id, const uint8_t* data, uint32_t data_length,
                                                  uint8_t* return_code, uint8_t* result_data,
                                                  uint32_t* result_length);
/** Reads the state of the function property, as tarvo_ap_m_func_prop_command runs it. */
TARVO_EXPORT int32_t tarvo_ap_m_func_prop_state_read(int32_t ap, uint16_t object_type, uint16_t object_instance,
                                                     uint16_t property_id, const uint8_t* data,
                                                     uint32_t data_length, uint8_t* return_code,
                                                     uint8_t* result_data, uint32_t* result_length);

/*
 * Telegram inspection: questions about a telegram in cEMI form (message code first, then the
 * additional information, control fields, source, destination, NPDU length, TPCI/APCI and
 * payload), such as the telegram callbacks, tarvo_ap_receive and tarvo_ap_read_group_object
 * hand over. They need no access port and may be called before any tarvo_ap_create, from any
 * thread and inside the callbacks.
 *
 * The status functions refuse a null telegram ("Null Telegram Pointer"), a length of 0
 * ("Invalid Telegram Exception") and a null output pointer ("Null Pointer: " and the name of
 * the parameter), all with TARVO_ERROR_NULL_POINTER, before they read or write anything.
 * Octets too few for the fixed fields fail with TARVO_ERROR_LIBRARY. Outputs are written only
 * on success.
 *
 * The predicates (tarvo_ap_is_...) return 1 or 0 and never fail: they answer 0 for every
 * telegram they cannot read, for octets that do not form a valid telegram and for
 * transport-layer control telegrams (T_Connect, T_Disconnect, T_ACK, T_NAK), and record
 * nothing.
 */

/** The destination address; status. Octets that read but do not validate leave it unchanged. */
TARVO_EXPORT int32_t tarvo_ap_get_dest(const uint8_t* telegram, uint32_t length, uint16_t* address);

/** The source address; status. Octets that read but do not validate leave it unchanged. */
TARVO_EXPORT int32_t tarvo_ap_get_src(const uint8_t* telegram, uint32_t length, uint16_t* address);

/**
 * The 10-bit application service code (0x000 GroupValue_Read, 0x040 GroupValue_Response,
 * 0x080 GroupValue_Write, 0x3F1 KNX Data Security), without the data bits of a group value;
 * 0 for octets that read but do not validate; for a control telegram its two control bits
 * shifted left by 8. Status.
 */
TARVO_EXPORT int32_t tarvo_ap_get_apci(const uint8_t* telegram, uint32_t length, uint16_t* apci);

/** The message code, the first octet (0x11 L_Data.req, 0x29 L_Data.ind, 0x2E L_Data.con); status. */
TARVO_EXPORT int32_t tarvo_ap_get_message_code(const uint8_t* telegram, uint32_t length, uint8_t* message_code);

/**
 * The 6-octet serial number of a KNX RF telegram: the address of the RF block (type 0x02,
 * length 8) in the additional information of a system-broadcast telegram; status. Without
 * additional information, without a valid RF block and for a domain address (control field
 * 1 bit 4 set) it fails with TARVO_ERROR_NULL_POINTER and a text that says which; octets that
 * read but do not validate give 0 and leave it unchanged.
 */
TARVO_EXPORT int32_t tarvo_ap_get_serial_number(const uint8_t* telegram, uint32_t length, uint8_t* serial_number);

/** 1 for a GroupValue_Read, GroupValue_Response or GroupValue_Write, else 0. */
TARVO_EXPORT int32_t tarvo_ap_is_group(const uint8_t* telegram, uint32_t length);

/** 1 for a GroupValue_Write, else 0. */
TARVO_EXPORT int32_t tarvo_ap_is_group_write(const uint8_t* telegram, uint32_t length);

/** 1 for a GroupValue_Read, else 0. */
TARVO_EXPORT int32_t tarvo_ap_is_group_read(const uint8_t* telegram, uint32_t length);

/** 1 for a GroupValue_Response, else 0. */
TARVO_EXPORT int32_t tarvo_ap_is_group_response(const uint8_t* telegram, uint32_t length);

/**
 * The value of a GroupValue_Response or GroupValue_Write; status. length: in, the capacity of
 * data; out, the octets written. A value of up to 6 bits travels in the APCI octet (NPDU
 * length 1) and comes as one octet 0x00 to 0x3F; otherwise the value is the NPDU length - 1
 * octets after the APCI. Other telegrams fail with 4118 ("Not a Group Value Data Telegram"),
 * as does an NPDU length of 0 or one that the octets fall short of ("NPDU length mismatch");
 * a value longer than the capacity fails with TARVO_ERROR_NULL_POINTER ("GetGroupData: Buffer
 * Overflow"). An L_Data.con whose standard-frame NPDU length above 15 exceeds the octets
 * passed is read with the low 4 bits of that length.
 */
TARVO_EXPORT int32_t tarvo_ap_get_group_data(const uint8_t* telegram, uint32_t length, uint8_t* data,
                                             uint32_t* data_length);

/** Whether the group value travels in the APCI octet (NPDU length 1); status, failing as above. */
TARVO_EXPORT int32_t tarvo_ap_is_compressed_group_data(const uint8_t* telegram, uint32_t length, bool* compressed);

/** 1 for a KNX Data Security telegram (APCI 0x3F1), else 0. */
TARVO_EXPORT int32_t tarvo_ap_is_data_sec(const uint8_t* telegram, uint32_t length);

/**
 * Converts a telegram in EMI1 form into its cEMI form; status. The EMI1 codes whose meaning
 * depends on the layer are taken as the link layer's (0x49 becomes L_Data.ind 0x29, 0x4E
 * L_Data.con 0x2E); an L_Data telegram gets no additional information. cemi_length: in, the
 * capacity of cemi; out, the octets written. A null or empty EMI1 telegram, a null cemi or
 * cemi_length and a capacity of 0 fail with TARVO_ERROR_NULL_POINTER before anything is
 * converted; an EMI1 code without a cEMI counterpart fails with TARVO_ERROR_LIBRARY, a result
 * longer than the capacity with TARVO_ERROR_NULL_POINTER ("Convert Telegram Buffer Overflow").
 * On failure cemi and cemi_length are unchanged.
 */
TARVO_EXPORT int32_t tarvo_utils_emi1_to_cemi(const uint8_t* emi1, uint32_t length, uint8_t* cemi,
                                              uint32_t* cemi_length);

TARVO_C_END

#endif /* TARVO_AP_H */
