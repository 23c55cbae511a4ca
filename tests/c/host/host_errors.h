#ifndef HOST_ERRORS_H
#define HOST_ERRORS_H

/*
 * The error callback of the host programs: count_call counts its calls in callback_calls and
 * keeps the last code; text_of reads back the text recorded last for a code.
 */

#include "tarvo_error.h"

#include <stdint.h>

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

#endif /* HOST_ERRORS_H */
