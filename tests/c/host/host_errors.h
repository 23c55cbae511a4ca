#ifndef HOST_ERRORS_H
#define HOST_ERRORS_H

/*
 * The error callback of the host programs: count_call counts its calls in callback_calls and
 * keeps the last code; text_of reads back the text recorded last for a code, and
 * unknown_handle_text is what it gives for a call with an unknown handle.
 */

#include "tarvo_error.h"

#include <stdint.h>
#include <stdio.h>

static int callback_calls;
static int32_t last_code;

static void count_call(int32_t error_code, void* user_data)
{
    (void)user_data;
    ++callback_calls;
    last_code = error_code;
}

/* The text recorded last for code. */
static const char* text_of(int32_t code)
{
    static char text[256];
    tarvo_get_error_message(code, text, sizeof text);
    return text;
}

/* The text of code 7 or 8 after a call with an unknown handle of the kind ("access-port",
   "service-port"). */
static inline const char* unknown_handle_text(const char* kind, int32_t handle)
{
    static char text[64];
    snprintf(text, sizeof text, "Unknown %s handle %d", kind, (int)handle);
    return text;
}

#endif /* HOST_ERRORS_H */
