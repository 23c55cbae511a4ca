#ifndef TARVO_MC_H
#define TARVO_MC_H

/*
 * Module configuration: the factory data of the maker's KNX bus-access modules.
 *
 * The module configuration is one object per process. A host points it at a service port
 * (tarvo_sp.h, created on an opened access port) and at the individual address of one module,
 * hands it the keys it needs, and then reads or writes the module's production data (the items
 * of mc_t), writes its authorisation key, writes its FDSK (the factory default setup key of KNX
 * Secure) and sets or reads the FDSK lock.
 *
 * Every function that reaches the module runs on the calling thread and blocks until the
 * module has answered or the services have timed out. It first looks the service port up
 * (TARVO_ERROR_UNKNOWN_SERVICE_PORT without one), switches it to connection-oriented
 * communication and, where its comment says so, identifies the module and refuses a device
 * that is no accepted module (TARVO_ERROR_LIBRARY, "Device is not a KNX VEXO Module
 * or Q-3"), unless mc_set_args was given "--all". On success the service port's settings are
 * restored as each comment says; after a failure it stays connection-oriented, with the
 * maximum APDU length 50 where the function set it.
 *
 * Each function returns 0 or the code of the first failure (tarvo_error.h): the failing
 * read, write, command or key write ends the operation, nothing after it is sent, and the
 * failure is recorded once (tarvo_get_error_message, the error callback). A module that does
 * not answer (no answer or no acknowledgement in time, a transport connection that fails or
 * drops) or cannot be reached (a service port without a port, a cancelled service) ends the
 * operation with that failure, its code and its text, wherever it happens, also in the
 * identification (the table below): silence is never taken for a device that is no module, one
 * without KNX Secure or one without the OEM production path. Only a module's refusal, or an
 * identification property that the module acknowledged and left unanswered, lets the
 * identification go on (from its identification property to its memory). A refused
 * authorisation, a device without KNX Secure given an FDSK and a lock answer of the wrong
 * length are TARVO_ERROR_LIBRARY with their text; an item answered with another length than
 * its own is TARVO_ERROR_DATA_FORMAT. A pointer argument
 * that a function reads or writes must be valid: a null one fails with TARVO_ERROR_NULL_POINTER
 * naming it, before anything is sent, unless its comment allows null.
 *
 * What a function that reaches the module returns when the module or the way to it is gone:
 * the code, and the text tarvo_get_error_message gives for it; the module is reached as a
 * connection-oriented tarvo_sp_ call reaches a device (tarvo_sp.h has the table of those). Code
 * 2 is that of the protocol kernel's and the ports' failures, whose text tells which.
 *
 *   situation                            code    text, and when with the defaults
 *   -----------------------------------  ------  ----------------------------------------------
 *   the module is absent, the interface  2       "No confirm from device", after about 10 s
 *   answers
 *   the server stops answering, over a   2       "Exception: Layer: Link Layer Error: L_Data.con
 *   TCP tunnel                                   timeout", after about 1.5 s
 *   the server stops answering, over a   2       "Exception: Layer: Link Layer Error: No
 *   UDP tunnel                                   response from local device: No answer after 3
 *                                                attempts" ("No answer after 1 attempts" after
 *                                                an earlier failure on the port), after about
 *                                                20 s; the next calls while it stays silent:
 *                                                the same with "No answer after 1 attempts",
 *                                                after 4 to 6 s
 *   the access port closed or released   0x1002  "The port is not open", at once
 *   the service port being released      8195    "Operation canceled": the operation that the
 *                                                release ends, wherever it waits (the
 *                                                identification included), and every call made
 *                                                until the release returns
 *   the service port released, or none   8       "Unknown service-port handle N" (N: the handle
 *   set                                          set, -1 for none)
 *   a service port without an access     8194    "Service port not set"
 *   port
 *
 * Keys and the FDSK are sent to the module and kept nowhere else; the library's copies are
 * wiped after use, when replaced or cleared, and at exit (unless a call of the library is still
 * using a service port then, or the process is a child forked from the one that used them:
 * see tarvo_ap.h), and no log line shows them.
 *
 * Call the functions of this header from one thread at a time: they share the one object and
 * the service port's settings.
 */

#include "tarvo_export.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif
#include <stdint.h>

TARVO_C_BEGIN

/** The lengths of the production items and of the keys, in octets. */
enum
{
    MC_MANUFACTURER_ID_LENGTH = 2,
    MC_MANUFACTURER_DATA_LENGTH = 4,
    MC_ORDER_INFO_LENGTH = 10,
    MC_HARDWARE_TYPE_LENGTH = 6,
    MC_SERIAL_NUMBER_LENGTH = 6,
    MC_FDSK_LENGTH = 16,
    MC_FDSK_LOCK_LENGTH = 16,
    MC_OEM_KEY_LENGTH = 16
};

/**
 * The production items of a module, one caller buffer each (48 bytes on a 64-bit host). A
 * null pointer skips its item. A read fills each buffer with exactly its item's length, or
 * leaves it as it was; a write takes exactly that many octets from it. fdsk is written only:
 * a read never touches it.
 */
typedef struct mc_t
{
    uint8_t* manufacturer_id;   /* offset 0: 2 octets */
    uint8_t* manufacturer_data; /* offset 8: 4 octets */
    uint8_t* order_info;        /* offset 16: 10 octets */
    uint8_t* hardware_type;     /* offset 24: 6 octets */
    uint8_t* serial_number;     /* offset 32: 6 octets */
    uint8_t* fdsk;              /* offset 40: 16 octets */
} mc_t;

/* The object's state. These functions touch no module. */

/** The service port that every operation uses (its handle is not checked here). */
TARVO_EXPORT int mc_set_sp(int sp);
/** Forgets the service port; the service port itself stays as it is. */
TARVO_EXPORT int mc_remove_sp(void);
/** The individual address of the module (0xFFFF until set). */
TARVO_EXPORT int mc_set_ind_addr(uint16_t ind_addr);
TARVO_EXPORT int mc_get_ind_addr(uint16_t* ind_addr);
/** The authorisation key sent before writes, the key write and the FDSK lock operations. */
TARVO_EXPORT int mc_set_auth_key(uint32_t key);
/** No authorisation is sent afterwards. */
TARVO_EXPORT int mc_clear_auth_key(void);
/** The OEM key (16 octets) of the modules with the OEM production path. */
TARVO_EXPORT int mc_set_auth_key_oem_prod(const uint8_t* key);
TARVO_EXPORT int mc_clear_auth_key_oem_prod(void);
/**
 * The host's arguments: "--all" among argv[1] .. argv[argc - 1] (exactly, case-sensitive)
 * accepts any device without identifying it as a module; without it validation is on again.
 */
TARVO_EXPORT int mc_set_args(int argc, char** argv);

/*
 * Production data. The reads and writes identify the module; a read leaves the service port
 * connection-oriented as it was before and its maximum APDU length at 50, a write restores
 * both. Writes send the authorisation first when a key is set: a granted level other than 0
 * or 1 fails ("Maybe wrong access key ...", the level in the text); a request that fails
 * fails the write with the request's code and text.
 */

/** The items whose pointers are set, in the record's order. */
TARVO_EXPORT int mc_read_config(mc_t* config);
/**
 * The items whose pointers are set, then the FDSK (refused before anything is written when
 * the module has no KNX Secure), then the new authorisation key at level 1 unless new_key is
 * null.
 */
TARVO_EXPORT int mc_write_config(mc_t config, const uint32_t* new_key);
/* One item each; a null buffer runs the identification and touches no item. */
TARVO_EXPORT int mc_read_manufacturer_id(uint8_t* data);
TARVO_EXPORT int mc_write_manufacturer_id(const uint8_t* data);
TARVO_EXPORT int mc_read_manufacturer_data(uint8_t* data);
TARVO_EXPORT int mc_write_manufacturer_data(const uint8_t* data);
TARVO_EXPORT int mc_read_order_info(uint8_t* data);
TARVO_EXPORT int mc_write_order_info(const uint8_t* data);
TARVO_EXPORT int mc_read_hardware_type(uint8_t* data);
TARVO_EXPORT int mc_write_hardware_type(const uint8_t* data);
TARVO_EXPORT int mc_read_serial_number(uint8_t* data);
TARVO_EXPORT int mc_write_serial_number(const uint8_t* data);
TARVO_EXPORT int mc_write_fdsk(const uint8_t* fdsk);

/* Keys and the FDSK lock. */

/**
 * Writes the module's authorisation key at the level the authorisation granted (255 without
 * an authorisation key); identifies the module; leaves the service port connection-oriented.
 */
TARVO_EXPORT int mc_write_auth_key(uint32_t new_key);
/** Whether the FDSK is locked; no identification; leaves the service port connection-oriented. */
TARVO_EXPORT int mc_read_fdsk_lock(bool* locked);
/** Locks the FDSK with the 16 lock octets; no identification; restores the service port. */
TARVO_EXPORT int mc_lock_fdsk(const uint8_t* lock);

/*
 * The OEM production path. Modules of the OEM-capable model with a production version of
 * 0x0800 or more keep their production data in an OEM production object guarded by the OEM
 * key (mc_set_auth_key_oem_prod). Every function above and below that identifies the module
 * reads that version afresh, so mc_read_config and the writes take the OEM path for such a
 * module without being asked first, and the plain path for any other. On the OEM path the
 * items are read and written under one OEM authorisation (the stored OEM key; none when
 * cleared), which is ended on every way out, also after a failure, but not after the module
 * stopped answering; the FDSK is written last and never read. A failing OEM command or item
 * fails with TARVO_ERROR_LIBRARY and its text, an item answered with another length with
 * TARVO_ERROR_DATA_FORMAT; the service port's own record of the failure comes first. A command
 * or item, or the version read, that the module did not answer fails with the service port's
 * code, recorded once. The service port's settings are restored as the plain functions do.
 */

/**
 * Whether the module has the OEM production path; identifies it and restores the service
 * port. Any failure (no service port, a device that is no module, ...) is recorded as by the
 * other functions and answered with false.
 */
TARVO_EXPORT bool mc_is_oem_prod_supported(void);
/**
 * Writes a new OEM key (16 octets; null: none, then only the authorisation is tried) to a
 * module with the OEM production path; the stored OEM key stays as it is. Another module
 * fails with TARVO_ERROR_LIBRARY ("Device doen't support OEM production properties") before
 * anything is sent to it. Identifies the module; restores the service port.
 */
TARVO_EXPORT int mc_write_auth_key_oem_prod(const uint8_t* new_key);
/**
 * mc_write_config with a new OEM key (16 octets; null: none) in place of the authorisation
 * key: on the OEM path the new OEM key is written before the items, on the plain path it is
 * not used (and no authorisation key is written).
 */
TARVO_EXPORT int mc_write_config_oem_prod(mc_t config, const uint8_t* new_key);

/*
 * The KNX QR text of a KNX Secure module: its serial number and FDSK in 36 characters, and
 * the human form of it, six groups of six joined by "-" (41 characters). These functions
 * touch no module and no state of the module configuration; they write their outputs only
 * on success. A null text fails with TARVO_ERROR_UNKNOWN ("basic_string: construction from
 * null is not valid"), any other null pointer with TARVO_ERROR_NULL_POINTER. The library
 * logs neither the text nor the FDSK, and wipes its own copies.
 */

/** The human form of the serial number (6 octets) and FDSK (16 octets): 42 bytes at text. */
TARVO_EXPORT int mc_build_knx_qr_string_human(const uint8_t* serial_number, const uint8_t* fdsk, char* text);
/**
 * Serial number (6 octets) and FDSK (16 octets) of a human form. A refused text fails with
 * TARVO_ERROR_LIBRARY, the recorded text naming why: "KnxQr invalid human readable QR
 * exception" (not 41 characters), "KnxQr invalid QR exception" (separators that do not leave
 * 36 characters, or "=" among them), "Base32 exception" (a character outside the text's
 * alphabet), "KnxQr checksum exception".
 */
TARVO_EXPORT int mc_extract_knx_qr_string_human(const char* text, uint8_t* serial_number, uint8_t* fdsk);
/**
 * The QR code (version 2, level M, a one-module border) of a human form as SVG mark-up or as
 * ASCII art (the character 0xDB for dark modules, two per module, 1486 characters), with its
 * NUL into buffer. length in: the buffer's capacity, out: the characters written without the
 * NUL. A capacity not above the rendered length fails with TARVO_ERROR_BUFFER_TOO_SMALL and
 * changes nothing. A text not 41 characters long fails with TARVO_ERROR_LIBRARY ("KnxQr invalid
 * human readable QR exception"); one that does not fit the code (no separators) with
 * TARVO_ERROR_UNKNOWN. The checksum and the alphabet are not checked.
 */
TARVO_EXPORT int mc_encode_svg_string(const char* text, char* buffer, uint32_t* length);
TARVO_EXPORT int mc_encode_ascii_string(const char* text, char* buffer, uint32_t* length);

TARVO_C_END

#endif /* TARVO_MC_H */
