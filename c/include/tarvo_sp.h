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
 * given an unknown service-port handle fails with TARVO_ERROR_UNKNOWN_SERVICE_PORT. Releasing a
 * service port while one of its operations runs on another thread cancels that operation and
 * waits for it to end.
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

/* Handles and settings. */

/** A new service port on the access port (0: without a port); its handle, or -1 on failure. */
TARVO_EXPORT int32_t tarvo_sp_create(int32_t ap);
/** 1 when the service port was registered and has been released, else 0 (nothing recorded). */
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

TARVO_C_END

#endif /* TARVO_SP_H */
