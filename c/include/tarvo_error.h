#ifndef TARVO_ERROR_H
#define TARVO_ERROR_H

/*
 * Error codes and error functions of the C interface.
 *
 * Every function of the C interface that can fail returns an int32_t code: 0 for success,
 * otherwise one of the codes below, the code of an access failure (0x1000 upward) or the
 * code of a device-management service failure (0x2000 upward). On each failure the library
 * keeps the failure's text as the last text of its code, logs it at error priority and calls
 * the error callback, if one is registered.
 *
 * Code 2 (TARVO_ERROR_LIBRARY) is the one code of every library failure outside the access and
 * services families, the protocol kernel's and its layers' among them: their own codes do not
 * reach the host, and the text recorded with code 2 tells them apart. So a device-management
 * call (tarvo_sp.h, tarvo_mc.h) that finds the device, the server or the port gone returns:
 *
 *   situation                                       code    text
 *   ----------------------------------------------  ------  --------------------------------------
 *   the device is absent: connectionless            8196    "No response from device"
 *   the device is absent: connection-oriented, mc_  2       "No confirm from device"
 *   the server stops answering: a TCP tunnel        2       "Exception: Layer: Link Layer Error:
 *                                                           L_Data.con timeout"
 *   the server stops answering: a UDP tunnel        2       "Exception: Layer: Link Layer Error:
 *                                                           No response from local device: No
 *                                                           answer after 3 attempts" (1 attempts
 *                                                           in a connection-oriented call after
 *                                                           an earlier failure on the port)
 *   the access port closed or released              0x1002  "The port is not open"
 *   the service port being released                8195    "Operation canceled"
 *   the service port released                       8       "Unknown service-port handle N"
 *   a service port without an access port           8194    "Service port not set"
 *   a second connection-oriented exchange with the  2       "Exception: Layer: Transport Layer
 *   device while the first waits for its T_ACK, on          Error: Rejected"
 *   the same service port
 *
 * tarvo_sp.h gives the times and the calls after the first failure.
 */

#include "tarvo_export.h"

#include <stdint.h>

TARVO_C_BEGIN

/*
 * The codes of the C interface itself, one row each: name, value, meaning. The enumeration
 * below is made of these rows; a host may expand the table with a row macro of its own
 * X(name, value, text) to list the codes.
 */
#define TARVO_ERROR_CODES(X)                                                                                           \
    X(TARVO_OK, 0, "Success")                                                                                          \
    X(TARVO_ERROR_UNKNOWN, 1, "A failure of the C++ runtime (for example memory exhaustion) or of unknown kind")       \
    X(TARVO_ERROR_LIBRARY, 2,                                                                                          \
      "A failure of the library outside the access and services families (the protocol kernel's among them); "         \
      "its text names it")                                                                                             \
    X(TARVO_ERROR_TIMEOUT, 3, "A wait inside the library timed out")                                                   \
    X(TARVO_ERROR_NETWORK, 4, "A network failure (connection refused or reset, invalid address, ...)")                 \
    X(TARVO_ERROR_BUFFER_TOO_SMALL, 6, "A caller buffer is too small for the result")                                  \
    X(TARVO_ERROR_UNKNOWN_ACCESS_PORT, 7, "The access-port handle is not known (never created, or released)")          \
    X(TARVO_ERROR_UNKNOWN_SERVICE_PORT, 8, "The service-port handle is not known (never created, or released)")        \
    X(TARVO_ERROR_NOT_PROVIDED, 9, "The operation is not provided by this build")                                      \
    X(TARVO_ERROR_RANGE, 14, "A value lies outside its range")                                                         \
    X(TARVO_ERROR_DATA_FORMAT, 15, "A value or text has the wrong format")                                             \
    X(TARVO_ERROR_NULL_POINTER, 0x1000,                                                                                \
      "A pointer argument that the function would read or write is null (the text names the parameter), "              \
      "or an argument or state of an access port is refused")

#define TARVO_ERROR_CODE_ENUMERATOR(name, value, text) name = value,
enum
{
    TARVO_ERROR_CODES(TARVO_ERROR_CODE_ENUMERATOR)
};
#undef TARVO_ERROR_CODE_ENUMERATOR

/**
 * The error callback: the code of a failure and the user data given at registration.
 *
 * It runs on the thread whose call failed, before that call returns, and with no lock of
 * the library held: it may call any function of the C interface, tarvo_get_error_message
 * for the code it received among them. Failures on several threads call it concurrently.
 */
typedef void (*tarvo_error_callback_t)(int32_t error_code, void* user_data);

/**
 * Copies the text of the last failure with this code into buffer, cut to size - 1
 * characters and NUL-terminated; every byte of the buffer after the text is set to zero.
 * A code that never failed gives an empty string. With size 0 or a null buffer nothing is
 * written.
 */
TARVO_EXPORT void tarvo_get_error_message(int32_t error_code, char* buffer, uint32_t size);

/**
 * Sets the error callback of the process, replacing the one before; a null callback
 * switches it off. Failures recorded afterwards go to the new callback.
 */
TARVO_EXPORT void tarvo_register_error_callback(tarvo_error_callback_t callback, void* user_data);

/**
 * 1 when the code is that of a negative response from a device to a device-management
 * service, 0 otherwise.
 */
TARVO_EXPORT int32_t tarvo_is_negative_response_error(int32_t error_code);

TARVO_C_END

#endif /* TARVO_ERROR_H */
