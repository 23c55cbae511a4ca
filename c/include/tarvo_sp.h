#ifndef TARVO_SP_H
#define TARVO_SP_H

/*
 * Service ports of the C interface: device management of KNX devices through an access port.
 *
 * A service port is created on an opened access port (tarvo_ap.h) and keeps a protocol stack
 * with a link layer and a transport layer on that access port's port until it is released.
 * Every device-management function sends its request to one device, waits for the answer on
 * the calling thread and copies the result into the caller's variables; it returns 0 or the
 * code of its failure (tarvo_error.h), and a failure is recorded as tarvo_error.h describes.
 * A failed call leaves the caller's variables as they were, unless its comment says otherwise.
 *
 * Create a service port after opening its access port, and anew after every new open: a
 * service port keeps the port that was open when it was created. tarvo_sp_create with access
 * port 0 makes a service port without a port: it keeps its settings, and every device-
 * management function on it fails with 8194 ("Service port not set").
 *
 * Byte results go into a caller buffer with an in/out length: in, the buffer's capacity; out,
 * the number of bytes written. A result longer than the capacity fails with
 * TARVO_ERROR_BUFFER_TOO_SMALL and leaves buffer and length unchanged. Every pointer argument
 * must be valid (a data pointer only when its length is not 0): a null one fails with
 * TARVO_ERROR_NULL_POINTER naming it, before anything is sent.
 *
 * Handles come from the counter that numbers access ports (never 0 or negative); a function
 * given an unknown service-port handle fails with TARVO_ERROR_UNKNOWN_SERVICE_PORT, whose text
 * names it ("Unknown service-port handle 42"). Releasing a service port while one of its
 * operations runs on another thread cancels that operation, wherever it waits (for an answer,
 * for the transport connection to the device, or for the port to take its request: a tunnel's
 * acknowledgement and the interface's L_Data.con included), and waits for it to end: the
 * operation fails with 8195 ("Operation canceled") within a few hundred milliseconds, also
 * when the interface has stopped answering. Every call made on the service port while the
 * release runs fails at once with 8195 as well, and with 8 once the release has returned. The
 * release returns soon after the operation has ended, also when the interface has stopped
 * answering: the operation it ends leaves no transport connection for it to end.
 *
 * Closing or releasing the access port while an operation of one of its service ports waits
 * ends that operation within about half a second with 0x1002 ("The port is not open"); the
 * service port then serves no more: every later call on it fails at once with 0x1002, and
 * sends nothing (release it, and create a new one after the next open).
 *
 * What a device-management call returns when the device, the server or the port is gone: the
 * code, and the text that tarvo_get_error_message gives for it (the first failure; N stands for
 * the handle). Code 2 is the code of every failure of the protocol kernel and the ports' layers
 * beneath it (tarvo_error.h), whose text names what failed. The times are those of the
 * defaults.
 *
 *   situation                 connectionless call                connection-oriented call
 *   ------------------------  ---------------------------------  ---------------------------------
 *   the device is absent,     8196 "No response from device",    2 "No confirm from device", after
 *   the interface answers     once the response time-out has     about 10 s: no T_ACK for the
 *                             run out (1 s)                      request and its repetitions
 *
 *   the server stops          2 "Exception: Layer: Link Layer    the same
 *   answering, over a TCP     Error: L_Data.con timeout", after
 *   tunnel                    about 1.5 s: the interface's
 *                             L_Data.con did not come
 *
 *   the server stops          2 "Exception: Layer: Link Layer    the first the same (with "No
 *   answering, over a UDP     Error: No response from local      answer after 1 attempts" after
 *   tunnel                    device: No answer after 3          an earlier failure on the port),
 *                             attempts", after about 18 s: the   after about 20 s; while it stays
 *                             server acknowledged none of the    silent, the next calls the same
 *                             tunnel's repetitions; while it     with "No answer after 1
 *                             stays silent, the next calls the   attempts", after 4 to 6 s
 *                             same with "No answer after 1
 *                             attempts", after 3 s
 *
 *   the access port closed    0x1002 "The port is not open", at  the same
 *   or released               once, nothing sent; a call under
 *                             way as the close comes: 0x1002
 *                             "The port is not open: The access
 *                             port was closed while the
 *                             operation waited", within about
 *                             half a second
 *
 *   the service port being    8195 "Operation canceled": the     the same
 *   released                  operation that the release ends,
 *                             and every call made until the
 *                             release returns
 *
 *   the service port          8 "Unknown service-port handle N"  the same
 *   released
 *
 *   a service port without    8194 "Service port not set"        the same
 *   an access port (created
 *   on 0)
 *
 *   two exchanges with one    (no transport connection)          one connection a device: a
 *   device at once through                                       request while the other waits for
 *   one service port (two                                        its T_ACK: 2 "Exception: Layer:
 *   threads)                                                     Transport Layer Error: Rejected",
 *                                                                at once; one while the other
 *                                                                still connects ends both: 2
 *                                                                "Could not open transport layer
 *                                                                connection.\nDevice rejected the
 *                                                                connection." for one, 8208
 *                                                                "Connection Disconnected: Layer:
 *                                                                Transport Layer Error:
 *                                                                Disconnected" for the other
 *
 * A call made again right after a failure opens a new transport connection and is sent. A
 * server that stopped and goes on delivers what it held back: where the device's late answers
 * to the given-up connection come while the new one opens, they end it, and the call fails with
 * 2 "Could not open transport layer connection.\nDevice rejected the connection."; made again
 * once that traffic has ended (a few hundred milliseconds), it succeeds.
 *
 * Two service ports have a transport connection each, also to the same device. The mc_
 * functions (tarvo_mc.h) get what a connection-oriented call gets.
 *
 * Every function here may be called from the callbacks of an access port (tarvo_ap.h), a
 * telegram callback included: the operation gets its answers there as anywhere else.
 */

#include "tarvo_export.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stdint.h>

TARVO_C_BEGIN

/** The description of a property (standard property-description read), 8 bytes. */
typedef struct property_description_t
{
    uint8_t property_id;    /* offset 0 */
    uint8_t property_index; /* offset 1: the index within the object */
    uint8_t write_enabled;  /* offset 2: 1 when the property can be written */
    uint8_t type;           /* offset 3: the property datatype (PDT) */
    uint16_t max_elements;  /* offset 4 */
    uint8_t read_level;     /* offset 6 */
    uint8_t write_level;    /* offset 7 */
} property_description_t;

/** The description of a property (extended property-description read), 14 bytes. */
typedef struct ext_property_description_t
{
    uint16_t property_id;    /* offset 0 */
    uint16_t property_index; /* offset 2 */
    uint16_t main_dpt;       /* offset 4: datapoint type, main number */
    uint16_t sub_dpt;        /* offset 6: datapoint type, sub number */
    uint8_t write_enabled;   /* offset 8 */
    uint8_t pdt;             /* offset 9: the property datatype */
    uint16_t max_elements;   /* offset 10 */
    uint8_t read_level;      /* offset 12 */
    uint8_t write_level;     /* offset 13 */
} ext_property_description_t;

/*
 * Device descriptors, individual and domain addresses, network parameters.
 *
 * Serial numbers and domain addresses are 6 bytes in bus order (most significant first): a
 * function reads 6 bytes from each such pointer and writes 6 bytes into each such buffer.
 *
 * A list result takes an array and an in/out count: in, the array's capacity in elements; out,
 * the number of elements written. No answer sets the count to 0 and leaves the array as it
 * was. A list is never cut: one longer than the capacity fails with
 * TARVO_ERROR_BUFFER_TOO_SMALL and leaves array and count unchanged. The array may be null
 * when the capacity is 0.
 */

/**
 * Device descriptor type 2 of a device, 22 bytes. The padding bytes at offsets 7, 11, 15 and
 * 19 are never written. A channel count is 0 for no channel information, a code 0 to 8191.
 */
typedef struct device_descriptor_type2_t
{
    uint16_t manufacturer;       /* offset 0 */
    uint16_t application_id;     /* offset 2 */
    uint8_t application_version; /* offset 4 */
    uint8_t management_profile;  /* offset 5: 0 to 15 */
    uint8_t channel_count_a;     /* offset 6 */
    uint16_t channel_code_a;     /* offset 8 */
    uint8_t channel_count_b;     /* offset 10 */
    uint16_t channel_code_b;     /* offset 12 */
    uint8_t channel_count_c;     /* offset 14 */
    uint16_t channel_code_c;     /* offset 16 */
    uint8_t channel_count_d;     /* offset 18 */
    uint16_t channel_code_d;     /* offset 20 */
} device_descriptor_type2_t;

/** One device in programming mode and its domain address, 14 bytes. */
typedef struct domain_addr_prog_mode_read_t
{
    uint16_t individual_address; /* offset 0: the source of the device's answer */
    uint8_t serial_number[6];    /* offset 2: from the answer's RF information; untouched without */
    uint8_t domain_address[6];   /* offset 8 */
} domain_addr_prog_mode_read_t;

/** One answer to a system network parameter read, 16 bytes. */
typedef struct system_network_param_read_t
{
    uint16_t individual_address;      /* offset 0 */
    uint8_t test_info_and_results[10]; /* offset 2: the bytes after the property id, zero-padded */
    uint32_t result_length;            /* offset 12: the number of those bytes */
} system_network_param_read_t;

/* Handles and settings. */

/** A new service port on the access port (0: without a port); its handle, or -1 on failure. */
TARVO_EXPORT int32_t tarvo_sp_create(int32_t ap);
/**
 * 1 when the service port was registered and has been released, else 0 (nothing recorded).
 * Its calls fail with 8195 while the release runs, with 8 once it has returned.
 */
TARVO_EXPORT int32_t tarvo_sp_release(int32_t sp);

/** The wait for each answer in ms; 0 (the default) leaves each service its own (1000 ms). */
TARVO_EXPORT int32_t tarvo_sp_set_response_timeout(int32_t sp, unsigned int timeout);
TARVO_EXPORT int32_t tarvo_sp_get_response_timeout(int32_t sp, unsigned int* timeout);
/** Connection-oriented communication (over a transport connection) with the devices; default off. */
TARVO_EXPORT int32_t tarvo_sp_set_co(int32_t sp, bool connection_oriented);
/** The connection-oriented setting; false also on failure. */
TARVO_EXPORT bool tarvo_sp_is_co(int32_t sp);
/**
 * The maximum APDU length the services may use (default 15). It is not checked when set;
 * services take its low 16 bits and refuse a value outside 15 to 254 with 8197 when they run.
 */
TARVO_EXPORT int32_t tarvo_sp_set_max_apdu_length(int32_t sp, unsigned int length);
TARVO_EXPORT int32_t tarvo_sp_get_max_apdu_length(int32_t sp, unsigned int* length);
/** Whether the memory-block operations use the extended memory services; default off. */
TARVO_EXPORT int32_t tarvo_sp_set_ext_memory_services_used(int32_t sp, bool used);
TARVO_EXPORT int32_t tarvo_sp_are_ext_memory_services_used(int32_t sp, bool* used);

/* Properties and function properties of the interface objects of the device at ind_addr. */

/** The description of a property, by its id or, with property id 0, by its index. */
TARVO_EXPORT int32_t tarvo_sp_property_description_read(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                        uint8_t property_id, uint8_t property_index,
                                                        property_description_t* description);
/** number_of_elements elements from start_index into data. */
TARVO_EXPORT int32_t tarvo_sp_prop_value_read(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                              uint8_t number_of_elements, uint16_t start_index, uint8_t* data,
                                              uint32_t* data_length);
/** Writes the elements; the device's answer must hold the data written (else 8198). */
TARVO_EXPORT int32_t tarvo_sp_prop_value_write(int32_t sp, uint16_t ind_addr, uint8_t object_index, uint8_t property_id,
                                               uint8_t number_of_elements, uint16_t start_index, const uint8_t* data,
                                               uint32_t data_length);
/** Writes the elements and hands back the data of the device's answer, as it is. */
TARVO_EXPORT int32_t tarvo_sp_prop_value_write_without_verify(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                              uint8_t property_id, uint8_t number_of_elements,
                                                              uint16_t start_index, const uint8_t* data,
                                                              uint32_t data_length, uint8_t* response,
                                                              uint32_t* response_length);
/**
 * Runs a function property: the device's return code into return_code, then its data into
 * response. When the data do not fit, return_code is already written.
 */
TARVO_EXPORT int32_t tarvo_sp_function_property_command(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                        uint8_t property_id, const uint8_t* data, uint32_t data_length,
                                                        uint8_t* return_code, uint8_t* response,
                                                        uint32_t* response_length);
/** Reads the state of a function property, as tarvo_sp_function_property_command. */
TARVO_EXPORT int32_t tarvo_sp_function_property_state_read(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                           uint8_t property_id, const uint8_t* data,
                                                           uint32_t data_length, uint8_t* return_code,
                                                           uint8_t* response, uint32_t* response_length);

/*
 * The extended forms: the object by its type and instance, 12-bit ids. A negative return
 * code of the device (0x60 and above) fails the call with its code (8353 to 8366, else 8206)
 * and leaves return_code untouched.
 */

TARVO_EXPORT int32_t tarvo_sp_ext_prop_description_read(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                        uint16_t object_instance, uint16_t property_id,
                                                        uint16_t property_index,
                                                        ext_property_description_t* description);
TARVO_EXPORT int32_t tarvo_sp_ext_prop_value_read(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                  uint16_t object_instance, uint16_t property_id,
                                                  uint8_t number_of_elements, uint16_t start_index, uint8_t* data,
                                                  uint32_t* data_length);
/** A confirmed write: the device's return code into return_code. */
TARVO_EXPORT int32_t tarvo_sp_ext_prop_value_write(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                   uint16_t object_instance, uint16_t property_id,
                                                   uint8_t number_of_elements, uint16_t start_index,
                                                   const uint8_t* data, uint32_t data_length, uint8_t* return_code);
/** An unconfirmed write: sent, not answered; fails only when it cannot be sent. */
TARVO_EXPORT int32_t tarvo_sp_ext_prop_value_write_uncon(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                         uint16_t object_instance, uint16_t property_id,
                                                         uint8_t number_of_elements, uint16_t start_index,
                                                         const uint8_t* data, uint32_t data_length);
TARVO_EXPORT int32_t tarvo_sp_ext_function_property_command(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                            uint16_t object_instance, uint16_t property_id,
                                                            const uint8_t* data, uint32_t data_length,
                                                            uint8_t* return_code, uint8_t* response,
                                                            uint32_t* response_length);
TARVO_EXPORT int32_t tarvo_sp_ext_function_property_state_read(int32_t sp, uint16_t ind_addr, uint16_t object_type,
                                                               uint16_t object_instance, uint16_t property_id,
                                                               const uint8_t* data, uint32_t data_length,
                                                               uint8_t* return_code, uint8_t* response,
                                                               uint32_t* response_length);

/* Device descriptors and restarts, individual and domain addresses, network parameters. */

/** The mask version (device descriptor type 0) of the device at ind_addr. */
TARVO_EXPORT int32_t tarvo_sp_device_descriptor_type0_read(int32_t sp, uint16_t ind_addr, uint16_t* mask_version);
/** Device descriptor type 2 of the device at ind_addr, field by field (padding untouched). */
TARVO_EXPORT int32_t tarvo_sp_device_descriptor_type2_read(int32_t sp, uint16_t ind_addr,
                                                           device_descriptor_type2_t* descriptor);
/**
 * A basic restart: sent, not answered, so a telegram without confirmation is no failure. In
 * connection-oriented mode the transport connection is closed afterwards.
 */
TARVO_EXPORT int32_t tarvo_sp_restart_device_type0(int32_t sp, uint16_t ind_addr);
/**
 * A master reset with an erase code (0 to 8) and a channel number (0 for erase codes 0, 1, 3
 * and 4), checked before anything is sent (8197). The device's error code and process time
 * are handed back as it answered: a nonzero error code is no failure of the call.
 */
TARVO_EXPORT int32_t tarvo_sp_restart_device_type1(int32_t sp, uint16_t ind_addr, uint8_t erase_code,
                                                   uint8_t channel_number, uint8_t* error_code,
                                                   uint16_t* process_time);
/**
 * Whether no device uses ind_addr: a transport connection to it and a descriptor read over it.
 * Device settings apply; the test is always connection-oriented.
 */
TARVO_EXPORT int32_t tarvo_is_ind_addr_free(int32_t sp, uint16_t ind_addr, bool* is_free);
/** The individual addresses of the devices in programming mode that answer within wait_time ms. */
TARVO_EXPORT int32_t tarvo_sp_ind_addr_prog_mode_read(int32_t sp, uint32_t wait_time, uint16_t* addresses,
                                                      uint32_t* count);
/**
 * Gives the one device in programming mode a new individual address: 8201 with none, 8202
 * with several (nothing written), 8203 when it does not answer with the new one afterwards.
 */
TARVO_EXPORT int32_t tarvo_sp_ind_addr_prog_mode_write(int32_t sp, uint16_t new_ind_addr);
/** The individual address of the device with the serial number. */
TARVO_EXPORT int32_t tarvo_sp_ind_addr_sn_read(int32_t sp, const uint8_t* serial_number, uint16_t* ind_addr);
/** Gives the device with the serial number a new individual address and reads it back (8203). */
TARVO_EXPORT int32_t tarvo_sp_ind_addr_sn_write(int32_t sp, const uint8_t* serial_number, uint16_t new_ind_addr);
/** Writes a network parameter (1 to 11 value bytes) to every device, as a broadcast. */
TARVO_EXPORT int32_t tarvo_sp_network_param_write_broadcast(int32_t sp, uint16_t object_type, uint8_t property_id,
                                                            const uint8_t* value, uint32_t value_length);
/** As tarvo_sp_network_param_write_broadcast, as a system broadcast. */
TARVO_EXPORT int32_t tarvo_sp_network_param_write_systembroadcast(int32_t sp, uint16_t object_type,
                                                                  uint8_t property_id, const uint8_t* value,
                                                                  uint32_t value_length);
/** Writes a system network parameter (12-bit id, 1 to 10 value bytes) as a system broadcast. */
TARVO_EXPORT int32_t tarvo_sp_system_network_param_write(int32_t sp, uint16_t object_type, uint16_t property_id,
                                                         const uint8_t* value, uint32_t value_length);
/**
 * Asks every device for a system network parameter with 1 to 10 bytes of test info and lists
 * the answers of wait_time ms. An answer of more than 10 bytes fails with
 * TARVO_ERROR_BUFFER_TOO_SMALL at its record: the records before it are written, that one holds
 * its address, its length and 10 zero bytes, and the count is unchanged.
 */
TARVO_EXPORT int32_t tarvo_sp_system_network_param_read(int32_t sp, uint16_t object_type, uint16_t property_id,
                                                        const uint8_t* test_info, uint32_t test_info_length,
                                                        uint32_t wait_time, system_network_param_read_t* records,
                                                        uint32_t* count);
/** The devices in programming mode with their domain addresses, answering within wait_time ms. */
TARVO_EXPORT int32_t tarvo_sp_domain_addr_prog_mode_read(int32_t sp, uint32_t wait_time,
                                                         domain_addr_prog_mode_read_t* records, uint32_t* count);
/** Gives the one device in programming mode a new domain address (8201, 8202, 8204). */
TARVO_EXPORT int32_t tarvo_sp_domain_addr_prog_mode_write(int32_t sp, const uint8_t* domain_address);
/** The individual address and the domain address of the device with the serial number. */
TARVO_EXPORT int32_t tarvo_sp_domain_addr_sn_read(int32_t sp, const uint8_t* serial_number, uint16_t* ind_addr,
                                                  uint8_t* domain_address);
/** Gives the device with the serial number a new domain address and reads it back (8204). */
TARVO_EXPORT int32_t tarvo_sp_domain_addr_sn_write(int32_t sp, const uint8_t* serial_number,
                                                   const uint8_t* domain_address);

/*
 * Memory of the device at ind_addr: the memory (16-bit addresses), the user memory (20 bits)
 * and the extended memory (24 bits), one telegram a call, and blocks split into telegrams.
 * Each call asks for at most as many bytes as one telegram carries at the maximum APDU
 * length; a count or data length of 0, or an area beyond the last address, fails with 8197
 * before anything is sent. The writes read the area back: tarvo_sp_memory_write,
 * tarvo_sp_user_memory_write and the block write fail with 8198 when it holds other bytes.
 */

TARVO_EXPORT int32_t tarvo_sp_memory_read(int32_t sp, uint16_t ind_addr, uint16_t memory_address, uint8_t count,
                                          uint8_t* data, uint32_t* data_length);
TARVO_EXPORT int32_t tarvo_sp_memory_write(int32_t sp, uint16_t ind_addr, uint16_t memory_address,
                                           const uint8_t* data, uint32_t data_length);
/** Writes and hands back the bytes read back afterwards, as the device gave them (not compared). */
TARVO_EXPORT int32_t tarvo_sp_memory_write_without_verify(int32_t sp, uint16_t ind_addr, uint16_t memory_address,
                                                          const uint8_t* data, uint32_t data_length,
                                                          uint8_t* read_back, uint32_t* read_back_length);
TARVO_EXPORT int32_t tarvo_sp_user_memory_read(int32_t sp, uint16_t ind_addr, uint32_t memory_address, uint8_t count,
                                               uint8_t* data, uint32_t* data_length);
TARVO_EXPORT int32_t tarvo_sp_user_memory_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address,
                                                const uint8_t* data, uint32_t data_length);
/**
 * Writes and hands back the bytes read back afterwards. Unlike the memory form, the read-back is
 * compared (8198 when it differs), so on success it holds the bytes written.
 */
TARVO_EXPORT int32_t tarvo_sp_user_memory_write_without_verify(int32_t sp, uint16_t ind_addr,
                                                               uint32_t memory_address, const uint8_t* data,
                                                               uint32_t data_length, uint8_t* read_back,
                                                               uint32_t* read_back_length);
/** The extended memory services, whatever tarvo_sp_set_ext_memory_services_used says. */
TARVO_EXPORT int32_t tarvo_sp_ext_memory_read(int32_t sp, uint16_t ind_addr, uint32_t memory_address, uint8_t count,
                                              uint8_t* data, uint32_t* data_length);
TARVO_EXPORT int32_t tarvo_sp_ext_memory_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address,
                                               const uint8_t* data, uint32_t data_length);
/**
 * Reads count bytes from *memory_address, through the extended memory services when
 * tarvo_sp_set_ext_memory_services_used says so (addresses up to 0xFFFFFF), else through the
 * memory services below 0x10000 and the user memory services above (up to 0xFFFFF). Bytes the
 * device refuses are no failure: refused bytes before the first readable one are skipped, and
 * the first refused one after it ends the block. *memory_address becomes the address of the
 * first byte read (0 when none was); it is replaced also when the bytes then do not fit.
 */
TARVO_EXPORT int32_t tarvo_sp_memory_block_read(int32_t sp, uint16_t ind_addr, uint32_t* memory_address,
                                                uint8_t count, uint8_t* data, uint32_t* data_length);
/** Writes a block through the services that tarvo_sp_memory_block_read would read it with. */
TARVO_EXPORT int32_t tarvo_sp_memory_block_write(int32_t sp, uint16_t ind_addr, uint32_t memory_address,
                                                 const uint8_t* data, uint32_t data_length);

/*
 * Authorisation and keys of the device at ind_addr. A level variable is written only when the
 * device answered: a failed call leaves it as it was (a caller may pre-set it, say to 255).
 * Keys are never logged nor kept.
 */

/** The access level the device grants for the key. */
TARVO_EXPORT int32_t tarvo_sp_authorize_request(int32_t sp, uint16_t ind_addr, uint32_t key, uint8_t* level);
/**
 * Sets the key of the access level *level; *level becomes the level answered. A refusal (the
 * device answers 255) fails with 8206, another level with 8198.
 */
TARVO_EXPORT int32_t tarvo_sp_key_write(int32_t sp, uint16_t ind_addr, uint8_t* level, uint32_t key);

/*
 * Load state and programming mode of the device at ind_addr. A load state or programming-mode
 * variable is written only when the device answered.
 */

/** The load state of the interface object at object_index. */
TARVO_EXPORT int32_t tarvo_sp_load_state_read(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                              uint8_t* load_state);
/** Sends the load event with nine zero bytes of additional information; the state answered. */
TARVO_EXPORT int32_t tarvo_sp_load_state_write(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                               uint8_t load_event, uint8_t* load_state);
/** As tarvo_sp_load_state_write with the caller's 9 bytes of additional information (all 9 are read). */
TARVO_EXPORT int32_t tarvo_sp_load_state_write_ex(int32_t sp, uint16_t ind_addr, uint8_t object_index,
                                                  uint8_t load_event, const uint8_t* additional_info,
                                                  uint8_t* load_state);
/*
 * The programming mode, kept by the device in its programming-mode property (property based),
 * in its memory octet 0x60 (memory mapped), or as its mask version says: the plain forms read
 * the mask version from the device first, the mask-based forms take it from the caller (a mask
 * version of neither kind: the property, then the memory octet when that fails). Switching keeps
 * the other bits of the octet; a device whose mask version reads 0xFFFF is protected (8224).
 */
TARVO_EXPORT int32_t tarvo_sp_read_prog_mode(int32_t sp, uint16_t ind_addr, bool* prog_mode);
TARVO_EXPORT int32_t tarvo_sp_read_prog_mode_property_based(int32_t sp, uint16_t ind_addr, bool* prog_mode);
TARVO_EXPORT int32_t tarvo_sp_read_prog_mode_memory_mapped(int32_t sp, uint16_t ind_addr, bool* prog_mode);
TARVO_EXPORT int32_t tarvo_sp_read_prog_mode_mask_based(int32_t sp, uint16_t ind_addr, uint16_t mask_version,
                                                        bool* prog_mode);
TARVO_EXPORT int32_t tarvo_sp_switch_prog_mode(int32_t sp, uint16_t ind_addr, bool enable);
TARVO_EXPORT int32_t tarvo_sp_switch_prog_mode_property_based(int32_t sp, uint16_t ind_addr, bool enable);
TARVO_EXPORT int32_t tarvo_sp_switch_prog_mode_memory_mapped(int32_t sp, uint16_t ind_addr, bool enable);
TARVO_EXPORT int32_t tarvo_sp_switch_prog_mode_mask_based(int32_t sp, uint16_t ind_addr, uint16_t mask_version,
                                                          bool enable);

TARVO_C_END

#endif /* TARVO_SP_H */
