#ifndef TARVO_AP_H
#define TARVO_AP_H

/*
 * Access ports of the C interface.
 *
 * An access port is the library's door to one KNX interface: a host creates it, gets an
 * integer handle back, opens a port on it (a KNX USB interface or a mock port without
 * hardware), works with it and releases it. A handle stays valid until it is released; every
 * function that takes an unknown handle (never created, or released) fails with
 * TARVO_ERROR_UNKNOWN_ACCESS_PORT.
 *
 * Results: a status function returns 0 or the code of its failure (tarvo_error.h); a value
 * function returns its value, or its failure value (-1 for tarvo_ap_create, 0 for the others)
 * when it fails. Either way a failure is recorded as tarvo_error.h describes: its text can be
 * read back by code, and the error callback gets the code before the call returns.
 *
 * The functions may be called from several threads at once, also on the same handle; a
 * handle released on one thread while another still uses it stays usable until that call
 * returns.
 */

#include "tarvo_export.h"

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

TARVO_C_END

#endif /* TARVO_AP_H */
